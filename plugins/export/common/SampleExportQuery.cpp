/*
 * Builds the statement of a sample export by adding the settings' filters to the terms that choose
 * the rows.
 */
#include "plugins/export/common/SampleExportQuery.h"

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/framework/SampleFilters.h"

namespace db = platform::database;

db::BoundQuery SampleExportQuery(const CSampleExportConfig& settings, const std::string& condition,
                                 const db::BoundQuery& rows) {
    // Everything below is joined with AND, so this text must already contain a condition. The
    // values of rows come first, as their terms do.
    db::BoundQuery query{kSampleRowsSelect + rows.sql, rows.values};
    // Added as plain text without values of its own.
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
    return query;
}
