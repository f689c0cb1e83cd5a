#pragma once

// The Samples rows a sample export's settings select.

#include "platform/database/BoundQuery.h"

#include <string>

class CSampleExportConfig;

// The Samples rows that the terms choose (the window, or the rows a moving window follows) and that
// meet condition (empty: every row), as a query RetrieveSamples reads. Rows whose Average
// Viscosity is 0 only with "Output Unsuccessful Samples", rows not Valid only with "Output Invalid
// Samples". The selection lists are bound values.
platform::database::BoundQuery SampleExportQuery(const CSampleExportConfig& settings, const std::string& condition,
                                                 const platform::database::BoundQuery& rows);
