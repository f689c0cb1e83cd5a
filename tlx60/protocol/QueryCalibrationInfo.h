#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonCommand.h"

#include <memory>
#include <string>

namespace TLX60 {

// Reads the calibration and multi-temperature information. Line: "QCI"; the reply "QCI" and its data
// goes to the driver's multi-temperature parser.
class ORVANTA_EXPORT QueryCalibrationInfo : public ORVANTA_CMN::CommonCommand {
public:
    static constexpr unsigned kExpectedReplyLength = 30000;

    // The address text of the instrument's signature.
    static std::shared_ptr<QueryCalibrationInfo> create(const std::wstring& addressText,
                                                        std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;
    unsigned expectedReplyLength() override;
    unsigned responseTimeout() override;

private:
    QueryCalibrationInfo(const std::wstring& addressText,
                         std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
