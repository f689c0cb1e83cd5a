#pragma once

// The bridge by which the newer libraries store and read samples. Both block until the database
// thread has done the work and may be called from any thread. Database failures are reported to
// the instrument manager (shown on the error monitor), never thrown.

#include "appcore/database/InterimSample.h"
#include "platform/database/BoundQuery.h"
#include "platform/system/Export.h"

#include <memory>
#include <vector>

// Stores the sample as a new row of the Samples table.
extern "C" ORVANTA_EXPORT void InterimStoreSample(const APPCORE::InterimSample& sample);

// Runs the query (one SELECT on the Samples table, its values bound to its placeholders) and replaces
// the output's contents with one new record per row, at most 10,000, in the query's order. On a
// failure the output is left empty. Time stamps come back in whole seconds.
extern "C" ORVANTA_EXPORT void InterimRetrieveSamples(std::vector<std::shared_ptr<APPCORE::InterimSample>>& output,
                                                      platform::database::BoundQuery query);
