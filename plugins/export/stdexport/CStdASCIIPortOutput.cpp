#include "plugins/export/stdexport/CStdASCIIPortOutput.h"

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/common/CSampleRecordFields.h"
#include "plugins/export/stdexport/StdexportTokens.h"
#include "plugins/framework/ConfigurationSheet.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/security/SecurityManager.h"
#include "platform/ui/ResourceModuleScope.h"
#include "viscocommon/CViscoException.h"

#include <thread>

namespace db = platform::database;

namespace {

// The framework's row keys of a header and a footer.
constexpr unsigned kHeaderString = 249;
constexpr unsigned kFooterString = 250;
constexpr int kServiceLevel = 100;

db::Value windowValue(const std::wstring& text) {
    const auto stored = StoredTimeText(text);
    return stored ? db::Value(*stored) : db::Value();
}

} // namespace

db::BoundQuery StdSamplesQuery(const CSampleExportConfig& settings, int page) {
    db::BoundQuery query{"SELECT * FROM Samples WHERE Timestamp >= ? AND Timestamp <= ?",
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
    query.values.emplace_back(std::int64_t{kStdRowsPerPage});
    query.values.emplace_back(std::int64_t{kStdRowsPerPage} * page);
    return query;
}

CStdASCIIPortOutput::CStdASCIIPortOutput(std::wstring type, std::wstring name)
    : CASCIIPortOutput(std::move(type), std::move(name), std::make_unique<CSampleExportConfig>()) {}

CStdASCIIPortOutput::~CStdASCIIPortOutput() {
    stopWorker();
}

SampleArchive& CStdASCIIPortOutput::Archive() {
    return *GetSampleArchive();
}

void CStdASCIIPortOutput::ReportException(CViscoException& error) {
    GetInstrumentManager()->reportError(&error);
}

bool CStdASCIIPortOutput::ServiceUser() {
    return GetSecurityManager()->getUserLevel() == kServiceLevel;
}

bool CStdASCIIPortOutput::RunConfigurationSheet(CPortOutputConfig& settings) {
    // The pages and their dialogs are the framework's.
    platform::ui::ResourceModuleScope resources(FrameworkModule());
    CExportConfigSheet sheet(settings, StdexportTokenPages(ServiceUser()), PortManager());
    sheet.outputPage().setDelayFormat(L"[DELAY,%d]");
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
    const bool dynamic = config.dynamicUpdate();
    // Page after page: a window with more rows than one statement reads loses none of them.
    ArrayOfSamples rows;
    try {
        for (int page = 0;; ++page) {
            CAvailableDataFilter filter(StdSamplesQuery(config, page));
            const int before = rows.GetSize();
            Archive().retrieveSamples(&rows, &filter);
            if (rows.GetSize() - before < kStdRowsPerPage)
                break;
        }
    } catch (CViscoException& error) {
        if (error.getInfo().instrumentType.empty())
            error.getInfo().instrumentType = GetType();
        ReportException(error);
    }
    std::vector<const Sample*> fresh;
    for (const auto& row : rows) {
        // The window restarts at the second of the last row sent: skip what was sent then.
        if (!dynamic || !m_exported.alreadyExported(row->timestamp, row->sampleGuid))
            fresh.push_back(row.get());
    }
    if (!dynamic && fresh.empty())
        PostNoData();

    const bool footerWanted = !dynamic || TakeFooterRequest();
    const std::wstring headerKey = FrameworkString(kHeaderString);
    const std::wstring footerKey = FrameworkString(kFooterString);
    int footerResult = 0;
    for (const auto& [name, talker] : OpenedPorts()) {
        const CPortStateAndOutputFormat* port = config.ports.find(name);
        if (!port)
            continue;
        const Sample blank;
        int result = 0;
        if ((!dynamic || !m_headerSent) && !port->header.empty()) {
            const OutputRecord header = Build(blank, port->header, port->useUSLocale).value_or(OutputRecord());
            if (!Send(header, *talker, name, headerKey, OleDateTime::now(), result))
                return false;
        }
        for (const Sample* row : fresh) {
            const auto record = Build(*row, port->recordTemplate, port->useUSLocale);
            if (record && !record->segments().empty() &&
                !Send(*record, *talker, name, row->description, row->timestamp, result))
                return false;
            std::this_thread::yield();
        }
        if (footerWanted && !port->footer.empty()) {
            const OutputRecord footer = Build(blank, port->footer, port->useUSLocale).value_or(OutputRecord());
            if (!Send(footer, *talker, name, footerKey, OleDateTime::now(), footerResult))
                return false;
        }
    }
    m_headerSent = true;
    if (dynamic && footerWanted)
        SetFooterDone(footerResult != 0);
    PostStatus(kIdleText);

    if (dynamic && !fresh.empty()) {
        for (const Sample* row : fresh)
            m_exported.markExported(row->timestamp, row->sampleGuid);
        SetFilterTime(0, m_exported.boundary());
    }
    return true;
}
