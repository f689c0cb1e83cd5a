#include "plugins/export/polyexport/CPolyASCIIPortOutput.h"

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/polyexport/CPolyRecordFields.h"
#include "plugins/export/polyexport/PolyExportResources.h"
#include "plugins/export/polyexport/PolyFieldButtons.h"
#include "plugins/framework/ConfigurationSheet.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "viscocommon/CViscoException.h"

namespace db = platform::database;

namespace {


db::Value windowValue(const std::wstring& text) {
    const auto stored = StoredTimeText(text);
    return stored ? db::Value(*stored) : db::Value();
}

} // namespace

db::BoundQuery PolySamplesQuery(const CSampleExportConfig& settings, int page) {
    db::BoundQuery query{"SELECT * FROM Samples WHERE Timestamp >= ? AND Timestamp <= ? AND \"Known Viscosity\" = -1",
                         {windowValue(settings.start), windowValue(settings.end)}};
    if (!settings.outputUnsuccessfulSamples)
        query.sql += " AND \"Average Viscosity\" <> 0";
    if (!settings.outputInvalidSamples)
        query.sql += " AND Valid <> 0";
    AppendCondition(query, BuildLikeTerms("Instrument", settings.instruments));
    AppendCondition(query, BuildLikeTerms("Tray", settings.trays));
    AppendCondition(query, BuildLikeTerms("Technician", settings.technicians));
    AppendCondition(query, BuildLikeTerms("Description", settings.sampleIds));
    // s_GUID orders rows of one time stamp, so that pages neither repeat nor skip them.
    query.sql += " ORDER BY Timestamp, s_GUID LIMIT ? OFFSET ?";
    query.values.emplace_back(std::int64_t{kPolyRowsPerPage});
    query.values.emplace_back(std::int64_t{kPolyRowsPerPage} * page);
    return query;
}

CPolyASCIIPortOutput::CPolyASCIIPortOutput(std::wstring type, std::wstring name)
    : CWindowedPortOutput(std::move(type), std::move(name), std::make_unique<CSampleExportConfig>()) {}

CPolyASCIIPortOutput::~CPolyASCIIPortOutput() {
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
    if (auto* config = dynamic_cast<CSampleExportConfig*>(&settings))
        sheet.samplePage().bindOutputFlags(config->outputUnsuccessfulSamples, config->outputInvalidSamples);
}

bool CPolyASCIIPortOutput::RunConfigurationSheet(CPortOutputConfig& settings) {
    CExportConfigSheet sheet(settings, PolyTokenPages(), PortManager(), nullptr, "\"Known Viscosity\" = -1");
    ConfigurePolySheet(sheet, settings);
    return sheet.DoModal() == platform::ui::IDOK;
}

std::optional<OutputRecord> CPolyASCIIPortOutput::Build(const Sample& sample, const std::wstring& templateText,
                                                        bool useUSLocale) {
    try {
        return BuildPolyRecord(sample, templateText, useUSLocale);
    } catch (CViscoException& error) {
        ReportException(error);
        return std::nullopt;
    }
}

bool CPolyASCIIPortOutput::UpdateExport() {
    PostStatus(kReadingText);
    auto& config = static_cast<CSampleExportConfig&>(settings());
    ArrayOfSamples rows;
    ReadPages(kPolyRowsPerPage, [&](int page) {
        CAvailableDataFilter filter(PolySamplesQuery(config, page));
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
