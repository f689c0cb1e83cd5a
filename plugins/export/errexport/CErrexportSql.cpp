/*
 * Joins the error select to the caller's row terms, keeping their bound values, then appends the
 * conditions for the error sources and the technicians.
 */
#include "plugins/export/errexport/CErrexportSql.h"

#include "plugins/export/errexport/CErrexportConfig.h"
#include "plugins/framework/SampleFilters.h"

namespace db = platform::database;

db::BoundQuery CErrexportSql(const CErrexportConfig& settings, const db::BoundQuery& rows) {
    db::BoundQuery query{kErrorRowsSelect + rows.sql, rows.values};
    AppendCondition(query, BuildLikeTerms("InstrumentType", settings.errorSources));
    AppendCondition(query, BuildLikeTerms("Technician", settings.technicians));
    return query;
}
