#pragma once

// The query of the error export (CErrorQueryFilter carries it to the error archive). The window
// texts and the technician and source lists are values bound to the statement.

#include "appcore/database/ErrorArchiveFilter.h"
#include "platform/database/BoundQuery.h"

class CErrexportConfig;

// The errors the settings select among those the terms choose (the window, or the rows a moving
// window follows), as a query RetrieveErrors reads.
platform::database::BoundQuery CErrexportSql(const CErrexportConfig& settings, const platform::database::BoundQuery& rows);
