#pragma once

// The configuration record of the sample and polymer exports: the shared record with two more
// sample filter flags, stored as fields 17 and 18 of the configuration text. A text of fewer than
// 17 fields (that of the other exports) changes nothing.

#include "plugins/framework/PortOutputConfig.h"

class CSampleExportConfig : public CPortOutputConfig {
public:
    bool outputUnsuccessfulSamples = false; // rows whose Average Viscosity is 0 too
    bool outputInvalidSamples = true;       // rows not marked Valid too

protected:
    std::size_t fieldCount() const override { return 18; }
    std::size_t requiredFieldCount() const override { return 17; }
    void writeExtraFields(std::wstring& text) const override;
    void readExtraFields(const std::vector<std::wstring>& fields) override;
};
