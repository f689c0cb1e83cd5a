#pragma once

// The sample export: every row of the Samples table in the window that the settings select goes
// to every open port as one record of the port's template, between the port's header and footer,
// and each send becomes a row of the report table ("Sample ID", "Port", "Status").

#include "plugins/export/common/CWindowedPortOutput.h"

#include "platform/database/BoundQuery.h"

#include <optional>

class CSampleExportConfig;
class Sample;
class SampleArchive;

// The rows the settings select among those the terms choose (SampleExportQuery). Rows whose Average
// Viscosity is 0 only with "Output Unsuccessful Samples", rows not Valid only with "Output Invalid
// Samples". The selection lists are bound values.
platform::database::BoundQuery StdSamplesQuery(const CSampleExportConfig& settings,
                                               const platform::database::BoundQuery& rows);

class CStdASCIIPortOutput : public CWindowedPortOutput {
public:
    // type and name as given to CreateAnalysis. GUI thread.
    CStdASCIIPortOutput(std::wstring type, std::wstring name);
    ~CStdASCIIPortOutput() override;

protected:
    bool UpdateExport() override;
    bool RunConfigurationSheet(CPortOutputConfig& settings) override;
    // Where the rows are read; the application's sample archive.
    virtual SampleArchive& Archive();
    // Whether the current user sees the service-level insert button.
    virtual bool ServiceUser();
};
