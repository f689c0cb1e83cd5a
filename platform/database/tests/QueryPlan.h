#pragma once

// What SQLite plans for a query: the detail column of EXPLAIN QUERY PLAN, one line per step, so a
// test can see whether a filter is served by an index ("SEARCH ... USING INDEX ...") or scans.

#include "platform/database/BoundQuery.h"
#include "platform/database/Connection.h"
#include "platform/database/Statement.h"

#include <string>

namespace platform::database::testing {

inline std::string queryPlan(Connection& connection, const BoundQuery& query) {
    Statement plan(connection, BoundQuery{"EXPLAIN QUERY PLAN " + query.sql, query.values});
    std::string steps;
    while (plan.step())
        steps += plan.columnText(3) + "\n";
    return steps;
}

} // namespace platform::database::testing
