#pragma once

// The polymer export: every polymer row of the Samples table (Known Viscosity -1) in the window
// goes to every open port as one record of the port's template, between the port's header and
// footer, and each send becomes a row of the report table.

#include "plugins/export/common/CWindowedPortOutput.h"

#include "platform/database/BoundQuery.h"

#include <optional>

class CExportConfigSheet;
class CSampleExportConfig;
class Sample;
class SampleArchive;

// The polymer rows the settings select among those the terms choose (SampleExportQuery). The
// selection lists are bound values.
platform::database::BoundQuery PolySamplesQuery(const CSampleExportConfig& settings,
                                                const platform::database::BoundQuery& rows);

// The polymer export's sheet: its token pages stepped with "Prev." and "Next", its delay token, its
// help, and the two output filters of its record (a CSampleExportConfig).
void ConfigurePolySheet(CExportConfigSheet& sheet, CPortOutputConfig& settings);

class CPolyASCIIPortOutput : public CWindowedPortOutput {
public:
    // type and name as given to CreateAnalysis. GUI thread.
    CPolyASCIIPortOutput(std::wstring type, std::wstring name);
    ~CPolyASCIIPortOutput() override;

protected:
    bool UpdateExport() override;
    bool RunConfigurationSheet(CPortOutputConfig& settings) override;
    virtual SampleArchive& Archive();
};
