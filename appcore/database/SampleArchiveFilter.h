#pragma once

// A query on the sample archive, implemented by its callers.

#include "appcore/database/Sample.h"
#include "platform/database/BoundQuery.h"
#include "platform/system/Export.h"

class ORVANTA_EXPORT SampleArchiveFilter {
public:
    // A further test of each returned row for callers that want one; the archive does not call it.
    virtual bool Accept(Sample sample) = 0;
    // The query to run on the Samples table: one SELECT with placeholders, and its values. The
    // archive refuses any statement that could change the database.
    virtual platform::database::BoundQuery GetSql() = 0;
    virtual ~SampleArchiveFilter() = default;
};
