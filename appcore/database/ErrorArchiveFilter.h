#pragma once

// A query on the error archive, implemented by its callers.

#include "platform/database/BoundQuery.h"
#include "platform/system/Export.h"
#include "viscocommon/ExceptionInfo.h"

class ORVANTA_EXPORT ErrorArchiveFilter {
public:
    // A further test of each returned record for callers that want one; the archive does not call it.
    virtual bool Accept(ExceptionInfo record) = 0;
    // The query to run on the Errors table: one SELECT with placeholders, and its values. The
    // archive refuses any statement that could change the database.
    virtual platform::database::BoundQuery GetSql() = 0;
    virtual ~ErrorArchiveFilter() = default;
};
