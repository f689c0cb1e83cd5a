#pragma once

#include "kincore/KVSampleArchiveFilter.h"
#include "platform/database/BoundQuery.h"
#include "platform/system/Export.h"

namespace KV_COMMON {

// The filter the kinematic sample archive accepts: a KVSampleArchiveFilter that also chooses
// between ordinary samples (known viscosity 0) and check standards (known viscosity above 0).
// With neither chosen nothing is selected.
class ORVANTA_EXPORT StdKVSampleArchiveFilter : public KVSampleArchiveFilter {
public:
    StdKVSampleArchiveFilter();
    StdKVSampleArchiveFilter(const StdKVSampleArchiveFilter& other);
    StdKVSampleArchiveFilter& operator=(const StdKVSampleArchiveFilter& other);
    ~StdKVSampleArchiveFilter() override;

    // The selection over the Samples table, oldest first: one SELECT with placeholders, and the
    // values that bind to them. Times travel as ISO text ("2012-03-05 14:07:09", fractions of a
    // second appended when present) and are compared as instants. Every text value is matched whole
    // (letter case aside): no character of it is a wildcard, and quotes have no meaning in a bound value.
    platform::database::BoundQuery query() const;

    bool includeSamples = false;
    bool includeStandards = false;
};

} // namespace KV_COMMON
