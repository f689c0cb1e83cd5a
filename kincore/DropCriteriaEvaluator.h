#pragma once

#include "kincore/KVTestResult.h"
#include "platform/system/Export.h"

#include <vector>

namespace KV_COMMON {

class KVDropCriteria;

// Picks the matched set of determinations under a set of drop criteria. Keeps no state.
class ORVANTA_EXPORT DropCriteriaEvaluator {
public:
    // results: the determinations run so far, in run order (only their efflux times are read).
    // True when a matched set was found: matched then holds its indices in ascending order;
    // otherwise matched is empty. A time that is zero or not a number is an ordinary value here; a
    // candidate holding a time that is not a number never passes the tolerance test.
    bool operator()(const std::vector<KVTestResult>& results, std::vector<unsigned>& matched,
                    const KVDropCriteria& criteria) const;
};

} // namespace KV_COMMON
