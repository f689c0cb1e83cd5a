#pragma once

// The error export: every error of the Errors table in the window goes to every open port as one
// record of the port's template, between the port's header and footer, and each send becomes a row
// of the report table. In a moving window the next pass starts at the second of the newest error
// sent, and the errors of that second sent already are skipped, so an error stored later in the
// same second is sent too.

#include "plugins/export/common/CWindowedPortOutput.h"
#include "plugins/export/errexport/CErrexportConfig.h"

class ErrorArchive;

class CErrASCIIPortOutput : public CWindowedPortOutput {
public:
    // type and name as given to CreateAnalysis. GUI thread.
    CErrASCIIPortOutput(std::wstring type, std::wstring name);
    ~CErrASCIIPortOutput() override;

    // The fourteen-field text of the error export's record.
    std::wstring GetConfiguration() override;
    void SetConfiguration(std::wstring configuration) override;

    CErrexportConfig& errorSettings() { return static_cast<CErrexportConfig&>(settings()); }

protected:
    bool UpdateExport() override;
    bool RunConfigurationSheet(CPortOutputConfig& settings) override;
    void BuildColumns(ArrayOfDataTypeInfo& columns) override;
    // Where the errors are read; the application's error archive.
    virtual ErrorArchive& Archive();
};
