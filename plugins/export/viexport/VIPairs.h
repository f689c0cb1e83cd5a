#pragma once

// The pairs of results the VI matching linked: the high-temperature row's "VI Low GUID" holds the
// low-temperature row's s_GUID. One statement returns both rows of every pair, adjacent and in
// the order of the low row's "VI Match Time", so that a pair is never made of rows that merely
// share a position in two lists.

#include "appcore/database/Guid.h"
#include "appcore/database/Sample.h"
#include "platform/database/BoundQuery.h"
#include "viscocommon/OleDateTime.h"

#include <memory>
#include <set>
#include <string>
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

// The pairs a moving window has exported at its latest "VI Match Time" second. The window's next
// start is that second, not the one after it, so pairs matched later in the same second are not
// skipped; the ones already sent are recognised by the high row's s_GUID.
class CExportedPairs {
public:
    bool alreadyExported(const VIPair& pair) const;
    void markExported(const VIPair& pair);
    bool empty() const { return m_keys.empty(); }
    // The second of the latest exported match time.
    const OleDateTime& boundary() const { return m_boundary; }

private:
    OleDateTime m_boundary;
    std::set<std::wstring> m_keys;
};
