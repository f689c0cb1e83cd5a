#pragma once

// The query of the error export and the filter that carries it to the error archive. The window
// texts and the technician and source lists are values bound to the statement.

#include "appcore/database/ErrorArchiveFilter.h"
#include "platform/database/BoundQuery.h"

class CErrexportConfig;

// The rows read per statement; a window with more errors is read page after page.
constexpr int kErrorRowsPerPage = 10'000;

// One page of the errors the settings select, in time-stamp order (rows of one time stamp in the
// order they were stored). A window text that is no date matches nothing.
platform::database::BoundQuery CErrexportSql(const CErrexportConfig& settings, int page);

class CErrexportFilter : public ErrorArchiveFilter {
public:
    explicit CErrexportFilter(platform::database::BoundQuery query) : m_query(std::move(query)) {}
    bool Accept(ExceptionInfo) override { return true; }
    platform::database::BoundQuery GetSql() override { return m_query; }

private:
    platform::database::BoundQuery m_query;
};
