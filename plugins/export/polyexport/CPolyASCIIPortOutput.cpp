/*
 * Sends the polymer rows of the sample archive to the ports and shows the sheet that configures
 * this. UpdateExport hands ExportSamples the archive, a query builder and BuildPolyRecord, so that
 * rows chosen through PolySamplesQuery are turned into records. RunConfigurationSheet edits the
 * kind of settings that the constructor creates.
 */
#include "plugins/export/polyexport/CPolyASCIIPortOutput.h"

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/common/SampleExportQuery.h"
#include "plugins/export/polyexport/CPolyRecordFields.h"
#include "plugins/export/polyexport/PolyExportResources.h"
#include "plugins/export/polyexport/PolyFieldButtons.h"
#include "plugins/framework/ConfigurationSheet.h"

#include "appcore/database/SampleArchive.h"

namespace db = platform::database;

db::BoundQuery PolySamplesQuery(const CSampleExportConfig& settings, const db::BoundQuery& rows) {
    // RunConfigurationSheet passes the same condition to the sheet, so the two texts must change
    // together.
    return SampleExportQuery(settings, "\"Known Viscosity\" = -1", rows);
}

CPolyASCIIPortOutput::CPolyASCIIPortOutput(std::wstring type, std::wstring name)
    : CWindowedPortOutput(std::move(type), std::move(name), std::make_unique<CSampleExportConfig>()) {}

CPolyASCIIPortOutput::~CPolyASCIIPortOutput() {
    // The worker stops here, while UpdateExport still resolves to this class; after this
    // destructor a virtual call would no longer reach it.
    stopWorker();
}

SampleArchive& CPolyASCIIPortOutput::Archive() {
    return *GetSampleArchive();
}

void ConfigurePolySheet(CExportConfigSheet& sheet, CPortOutputConfig& settings) {
    CASCIIOutputPage& page = sheet.outputPage();
    page.setStepButtons(PolyExportString(kPreviousPageText), PolyExportString(kNextPageText));
    page.setDelayFormat(L"[DELAY,%d]");
    page.setHelpTopic(L"ZURURIDI.chm::/html/Configuring_the_Polymer_Data_Export_analysis.htm");
    // Settings of another type leave the two filters unbound.
    if (auto* config = dynamic_cast<CSampleExportConfig*>(&settings))
        sheet.samplePage().bindOutputFlags(config->outputUnsuccessfulSamples, config->outputInvalidSamples);
}

bool CPolyASCIIPortOutput::RunConfigurationSheet(CPortOutputConfig& settings) {
    CExportConfigSheet sheet(settings, PolyTokenPages(), PortManager(), nullptr, "\"Known Viscosity\" = -1");
    ConfigurePolySheet(sheet, settings);
    return sheet.DoModal() == platform::ui::IDOK;
}

bool CPolyASCIIPortOutput::UpdateExport() {
    // The cast relies on the constructor, which gives the base a CSampleExportConfig.
    auto& config = static_cast<CSampleExportConfig&>(settings());
    return ExportSamples(config, Archive(),
                         [&](const db::BoundQuery& rows) { return PolySamplesQuery(config, rows); },
                         BuildPolyRecord);
}
