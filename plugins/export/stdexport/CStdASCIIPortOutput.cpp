#include "plugins/export/stdexport/CStdASCIIPortOutput.h"

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/common/CSampleRecordFields.h"
#include "plugins/export/common/SampleExportQuery.h"
#include "plugins/export/stdexport/StdexportTokens.h"
#include "plugins/framework/ConfigurationSheet.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/security/SecurityManager.h"
#include "viscocommon/CViscoException.h"

namespace db = platform::database;

namespace {

constexpr int kServiceLevel = 100;

} // namespace

db::BoundQuery StdSamplesQuery(const CSampleExportConfig& settings, int page) {
    return SampleExportQuery(settings, "", kStdRowsPerPage, page);
}

CStdASCIIPortOutput::CStdASCIIPortOutput(std::wstring type, std::wstring name)
    : CWindowedPortOutput(std::move(type), std::move(name), std::make_unique<CSampleExportConfig>()) {}

CStdASCIIPortOutput::~CStdASCIIPortOutput() {
    stopWorker();
}

SampleArchive& CStdASCIIPortOutput::Archive() {
    return *GetSampleArchive();
}

bool CStdASCIIPortOutput::ServiceUser() {
    return GetSecurityManager()->getUserLevel() == kServiceLevel;
}

bool CStdASCIIPortOutput::RunConfigurationSheet(CPortOutputConfig& settings) {
    CExportConfigSheet sheet(settings, StdexportTokenPages(ServiceUser()), PortManager());
    sheet.outputPage().setDelayFormat(L"[DELAY,%d]");
    if (auto* config = dynamic_cast<CSampleExportConfig*>(&settings))
        sheet.samplePage().bindOutputFlags(config->outputUnsuccessfulSamples, config->outputInvalidSamples);
    return sheet.DoModal() == platform::ui::IDOK;
}

std::optional<OutputRecord> CStdASCIIPortOutput::Build(const Sample& sample, const std::wstring& templateText,
                                                       bool useUSLocale) {
    try {
        return BuildSampleRecord(sample, templateText, useUSLocale);
    } catch (CViscoException& error) {
        ReportException(error);
        return std::nullopt;
    }
}

bool CStdASCIIPortOutput::UpdateExport() {
    PostStatus(kReadingText);
    auto& config = static_cast<CSampleExportConfig&>(settings());
    ArrayOfSamples rows;
    ReadPages(kStdRowsPerPage, [&](int page) {
        CAvailableDataFilter filter(StdSamplesQuery(config, page));
        const int before = rows.GetSize();
        Archive().retrieveSamples(&rows, &filter);
        return rows.GetSize() - before;
    });
    return ExportPass(config, SamplePassRows(rows), [&](const PassRow* row, const std::wstring& templateText, bool useUSLocale) {
        if (row)
            return Build(*rows[static_cast<int>(row->source)], templateText, useUSLocale);
        const Sample blank;
        return Build(blank, templateText, useUSLocale);
    });
}
