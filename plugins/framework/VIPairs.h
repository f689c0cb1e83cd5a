#pragma once

// The pairs of results the VI matching linked: the high-temperature row's "VI Low GUID" holds the
// low-temperature row's s_GUID. One statement returns both rows of every pair, adjacent, so that a
// pair is never made of rows that merely share a position in two lists.

#include "plugins/framework/SampleFilters.h"

#include "appcore/database/Sample.h"
#include "platform/database/BoundQuery.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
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
    // The last entry of the log of the links ("VI Links") that names the high row: where the pair
    // comes in the order the links were made; 0 when the log has none (linked before it was kept).
    std::int64_t link = 0;
};

// The rows read per statement (two per pair); pairs beyond it are read by further statements.
constexpr int kVIPairRowsPerPage = 10'000;

// The statement of one page: both rows of each pair whose low row's "VI Match Time" (dynamic) or
// either row's Timestamp (fixed) lies in the settings' window and of which either row matches
// each non-empty selection list, for the pairs whose high row the database stored after the rowid
// afterRow, in that order. A window text that is no date matches nothing.
platform::database::BoundQuery VIPairsQuery(const VIPairSelection& selection, std::int64_t afterRow);

// Every pair of the window, read page after page by the high row's rowid (pairs stored meanwhile
// neither repeat nor push one out), in the order of the low row's "VI Match Time", then of the high
// row's s_GUID. Throws what the archive throws.
std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const VIPairSelection& selection);

// The statement of the pairs whose high row the log of the links ("VI Links") names in its entries
// after afterLink up to lastLink, of which either row matches each non-empty selection list,
// whatever their times: both rows of each, as VIPairsQuery gives them.
platform::database::BoundQuery VIPairLinksQuery(const VIPairSelection& selection, std::int64_t afterLink,
                                                std::int64_t lastLink);

// The same for the settings of an export plug-in.
VIPairSelection SelectionOf(const CPortOutputConfig& settings, bool dynamic);
std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const CPortOutputConfig& settings, bool dynamic);

// A pair as a moving window knows it: its high row and the row that row links to.
std::wstring VIPairIdentity(const VIPair& pair);
// Where a pair comes in the order the reads hand pairs on: the low row's match time, then the high
// row's s_GUID.
ReadOrder VIPairReadOrder(const VIPair& pair);

// How a moving window follows the pairs the matching makes. A match writes the match time, local
// wall-clock time, into two rows already stored, so neither the time (earlier than pairs already
// sent after the autumn clock change, a clock set back or from a computer whose clock is behind)
// nor the rowid tells which pairs are new. The file's log of the links does: its entries follow
// the order in which the links were made, whatever the clocks said, and a pass reads the pairs of
// the entries made since the last pass, the lists choosing. An idle pass reads the log's end only.
class VIPairFollow {
public:
    // The pairs of a pass: the selection's window until a pass was done (the window of the first
    // pass, when it reads again), with the pairs linked after the origin the restart was given (every
    // other link made before that pass counts as read, the window's or not), then the pairs linked
    // since the last pass, in the order of the low row's match time. A pair linked while the pass
    // reads is left to the next one. Throws what the archive throws.
    std::vector<VIPair> readPass(SampleArchive& archive, const VIPairSelection& selection);
    // Only the pairs linked since the last read of either kind, the known ones left out: for a pass
    // that need not read again what earlier ones read and did not hand on. Throws what the archive
    // throws.
    std::vector<VIPair> readNew(SampleArchive& archive, const VIPairSelection& selection);
    // The last pass read has handed on its pairs; a pass not done is read again.
    void passDone();
    // The next pass reads the window again, and the pairs linked after the log's entry origin: the
    // log's end read as the window's end was set to now, for a link made after that lies past the
    // window. Without an origin only the window.
    void restart(std::optional<std::int64_t> origin = std::nullopt);
    bool following() const { return m_known.has_value(); }

    // The log's end now, read before a moving window's end is set; nothing when the archive cannot
    // tell it.
    static std::optional<std::int64_t> LogEnd(SampleArchive& archive);

private:
    // The pairs of the links after the entry after, up to last.
    static std::vector<VIPair> readLinks(SampleArchive& archive, const VIPairSelection& selection, std::int64_t after,
                                         std::int64_t last);
    // Appends to pairs, in the order of the match times, those read that are neither known nor seen
    // (which takes them).
    void takeUnknown(std::vector<VIPair> read, std::set<std::wstring>& seen, std::vector<VIPair>& pairs) const;

    // The pairs handed on, each as its high row and the row it links to (upper case): a link read
    // again (in the window of the first pass and in the log after it, say) is not sent twice.
    std::optional<std::set<std::wstring>> m_known;
    std::int64_t m_knownLink = 0; // the last entry of the log that a pass done has read
    std::set<std::wstring> m_read; // what the last pass read
    std::int64_t m_readLink = 0;
    std::optional<std::int64_t> m_lastRead; // the log's end at the last read of either kind
    std::optional<std::int64_t> m_firstRead; // without an origin, the log's end at the first read
    std::optional<std::int64_t> m_origin; // for the first pass
    std::optional<VIPairSelection> m_firstSelection; // the selection of the first pass, until one is done
};
