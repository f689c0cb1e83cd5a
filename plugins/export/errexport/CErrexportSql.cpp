#include "plugins/export/errexport/CErrexportSql.h"

#include "plugins/export/common/SampleExportQuery.h"
#include "plugins/export/errexport/CErrexportConfig.h"
#include "plugins/framework/SampleFilters.h"

namespace db = platform::database;

db::BoundQuery CErrexportSql(const CErrexportConfig& settings, int page) {
    db::BoundQuery query{"SELECT * FROM Errors WHERE Timestamp >= ? AND Timestamp <= ?",
                         {WindowBound(settings.start), WindowBound(settings.end)}};
    AppendCondition(query, BuildLikeTerms("InstrumentType", settings.errorSources));
    AppendCondition(query, BuildLikeTerms("Technician", settings.technicians));
    // The insertion order orders rows of one time stamp, so that pages neither repeat nor skip them.
    query.sql += " ORDER BY Timestamp, rowid LIMIT ? OFFSET ?";
    query.values.emplace_back(std::int64_t{kErrorRowsPerPage});
    query.values.emplace_back(std::int64_t{kErrorRowsPerPage} * page);
    return query;
}
