/*
 * Connects the shared export pass to the application's sample archive and runs the settings
 * dialog. UpdateExport gives ExportSamples the archive, a callback that builds each query and
 * BuildSampleRecord; RunConfigurationSheet edits the settings with the token palettes. Archive and
 * ServiceUser are virtual, so a subclass can supply other rows or another user check.
 */
#include "plugins/export/stdexport/CStdASCIIPortOutput.h"

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/common/CSampleRecordFields.h"
#include "plugins/export/common/SampleExportQuery.h"
#include "plugins/export/stdexport/StdexportTokens.h"
#include "plugins/framework/ConfigurationSheet.h"

#include "appcore/database/SampleArchive.h"
#include "appcore/security/SecurityManager.h"

namespace db = platform::database;

namespace {

constexpr int kServiceLevel = 100;

} // namespace

db::BoundQuery StdSamplesQuery(const CSampleExportConfig& settings, const db::BoundQuery& rows) {
    return SampleExportQuery(settings, "", rows);
}

CStdASCIIPortOutput::CStdASCIIPortOutput(std::wstring type, std::wstring name)
    : CWindowedPortOutput(std::move(type), std::move(name), std::make_unique<CSampleExportConfig>()) {}

CStdASCIIPortOutput::~CStdASCIIPortOutput() {
    // Stopped while this class's overrides still exist: after this body a virtual call from the
    // worker would no longer reach them.
    stopWorker();
}

SampleArchive& CStdASCIIPortOutput::Archive() {
    return *GetSampleArchive();
}

bool CStdASCIIPortOutput::ServiceUser() {
    // An exact match, not a minimum: a level above 100 does not count.
    return GetSecurityManager()->getUserLevel() == kServiceLevel;
}

bool CStdASCIIPortOutput::RunConfigurationSheet(CPortOutputConfig& settings) {
    CExportConfigSheet sheet(settings, StdexportTokenPages(ServiceUser()), PortManager());
    sheet.outputPage().setDelayFormat(L"[DELAY,%d]");
    if (auto* config = dynamic_cast<CSampleExportConfig*>(&settings))
        sheet.samplePage().bindOutputFlags(config->outputUnsuccessfulSamples, config->outputInvalidSamples);
    return sheet.DoModal() == platform::ui::IDOK;
}

bool CStdASCIIPortOutput::UpdateExport() {
    // The unchecked cast relies on the constructor, which creates the settings as a
    // CSampleExportConfig.
    auto& config = static_cast<CSampleExportConfig&>(settings());
    return ExportSamples(config, Archive(),
                         [&](const db::BoundQuery& rows) { return StdSamplesQuery(config, rows); }, BuildSampleRecord);
}
