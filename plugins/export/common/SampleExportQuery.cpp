#include "plugins/export/common/SampleExportQuery.h"

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/framework/SampleFilters.h"

namespace db = platform::database;

db::Value WindowBound(const std::wstring& text) {
    const auto stored = StoredTimeText(text);
    return stored ? db::Value(*stored) : db::Value();
}

db::BoundQuery SampleExportQuery(const CSampleExportConfig& settings, const std::string& condition, int rowsPerPage,
                                 int page) {
    db::BoundQuery query{"SELECT * FROM Samples WHERE Timestamp >= ? AND Timestamp <= ?",
                         {WindowBound(settings.start), WindowBound(settings.end)}};
    if (!condition.empty())
        query.sql += " AND " + condition;
    if (!settings.outputUnsuccessfulSamples)
        query.sql += " AND \"Average Viscosity\" <> 0";
    if (!settings.outputInvalidSamples)
        query.sql += " AND Valid <> 0";
    AppendCondition(query, BuildLikeTerms("Instrument", settings.instruments));
    AppendCondition(query, BuildLikeTerms("Tray", settings.trays));
    AppendCondition(query, BuildLikeTerms("Technician", settings.technicians));
    AppendCondition(query, BuildLikeTerms("Description", settings.sampleIds));
    // s_GUID orders rows of one time stamp, so that pages neither repeat nor skip them.
    query.sql += " ORDER BY Timestamp, s_GUID";
    return PageOf(std::move(query), rowsPerPage, page);
}
