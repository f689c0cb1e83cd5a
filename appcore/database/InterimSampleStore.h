#pragma once

// The bridge by which the newer libraries store and read samples. Both block until the database
// thread has done the work and may be called from any thread. Database failures are reported to
// the instrument manager (shown on the error monitor), never thrown.

#include "appcore/database/Guid.h"
#include "appcore/database/InterimSample.h"
#include "platform/database/BoundQuery.h"
#include "platform/system/Export.h"

#include <memory>
#include <vector>

namespace APPCORE {

// What became of a sample handed to InterimStoreSample.
struct InterimStored {
    // SampleArchive::kStored; SampleArchive::kWaiting when the database refuses rows for now and the
    // archive keeps the row to store it later (SampleArchive::whyItWaits tells of it by the GUID);
    // 0 when the archive failed, which is reported.
    int answer = 0;
    Guid sample; // the new row's
};

} // namespace APPCORE

// Stores the sample as a new row of the Samples table. C++ linkage: its answer is a C++ type, and the
// libraries link it rather than look it up by name.
ORVANTA_EXPORT APPCORE::InterimStored InterimStoreSample(const APPCORE::InterimSample& sample);

// Runs the query (one SELECT on the Samples table, its values bound to its placeholders) and replaces
// the output's contents with one new record per row, at most 10,000, in the query's order. On a
// failure the output is left empty. Time stamps come back in whole seconds.
extern "C" ORVANTA_EXPORT void InterimRetrieveSamples(std::vector<std::shared_ptr<APPCORE::InterimSample>>& output,
                                                      platform::database::BoundQuery query);
