#pragma once

// The pairs of results the VI matching linked: the high-temperature row's "VI Low GUID" holds the
// low-temperature row's s_GUID. One statement returns both rows of every pair, adjacent and in
// the order of the low row's "VI Match Time", so that a pair is never made of rows that merely
// share a position in two lists.

#include "appcore/database/Sample.h"
#include "platform/database/BoundQuery.h"

#include <memory>
#include <vector>

class CPortOutputConfig;
class SampleArchive;

struct VIPair {
    std::unique_ptr<Sample> low;
    std::unique_ptr<Sample> high;
};

// The rows read per statement; pairs beyond it are read by further statements.
constexpr int kVIPairRowsPerPage = 10'000;

// The statement of one page: both rows of each pair whose low row's "VI Match Time" (dynamic) or
// either row's Timestamp (fixed) lies in the settings' window and of which either row matches
// each non-empty selection list. A window text that is no date matches nothing.
platform::database::BoundQuery VIPairsQuery(const CPortOutputConfig& settings, bool dynamic, int page);

// Every pair of the window, page after page. Throws what the archive throws.
std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const CPortOutputConfig& settings, bool dynamic);
