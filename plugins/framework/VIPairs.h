#pragma once

// The pairs of results the VI matching linked: the high-temperature row's "VI Low GUID" holds the
// low-temperature row's s_GUID. One statement returns both rows of every pair, adjacent and in
// the order of the low row's "VI Match Time", so that a pair is never made of rows that merely
// share a position in two lists.

#include "appcore/database/Sample.h"
#include "platform/database/BoundQuery.h"

#include <memory>
#include <string>
#include <vector>

class CPortOutputConfig;
class SampleArchive;

// What selects the pairs: the window texts ("%m/%d/%Y %H:%M:%S"), whether the window is of the low
// row's "VI Match Time" (dynamic) or of either row's Timestamp (fixed), and the selection lists of
// the sample filter page.
struct VIPairSelection {
    std::wstring start;
    std::wstring end;
    bool dynamic = false;
    std::wstring instruments;
    std::wstring tubes;
    std::wstring technicians;
    std::wstring sampleIds;
};

struct VIPair {
    std::unique_ptr<Sample> low;
    std::unique_ptr<Sample> high;
};

// The rows read per statement; pairs beyond it are read by further statements.
constexpr int kVIPairRowsPerPage = 10'000;

// The statement of one page: both rows of each pair whose low row's "VI Match Time" (dynamic) or
// either row's Timestamp (fixed) lies in the settings' window and of which either row matches
// each non-empty selection list. A window text that is no date matches nothing.
platform::database::BoundQuery VIPairsQuery(const VIPairSelection& selection, int page);

// Every pair of the window, page after page. Throws what the archive throws.
std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const VIPairSelection& selection);

// The same for the settings of an export plug-in.
VIPairSelection SelectionOf(const CPortOutputConfig& settings, bool dynamic);
std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const CPortOutputConfig& settings, bool dynamic);
