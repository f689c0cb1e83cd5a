#pragma once

// The pairs of results the VI matching linked: the high-temperature row's "VI Low GUID" holds the
// low-temperature row's s_GUID. One statement returns both rows of every pair, adjacent, so that a
// pair is never made of rows that merely share a position in two lists.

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

// The statement of one page of the high rows (s_GUID and rowid) of every pair the selection's lists
// choose, whatever its times, stored after the rowid afterRow, kVIPairRowsPerPage at most.
platform::database::BoundQuery VIPairKeysQuery(const VIPairSelection& selection, std::int64_t afterRow);

// The same for the settings of an export plug-in.
VIPairSelection SelectionOf(const CPortOutputConfig& settings, bool dynamic);
std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const CPortOutputConfig& settings, bool dynamic);

// How a moving window follows the pairs the matching makes. A match writes the match time, local
// wall-clock time, into two rows already stored, so neither the time (earlier than pairs already
// sent after the autumn clock change, a clock set back or from a computer whose clock is behind)
// nor the rowid tells which pairs are new: the follow knows the pairs the lists select that it has
// read, by their high row, and a pass reads those it does not know, whatever their times.
class VIPairFollow {
public:
    // The pairs of a pass: the selection's window until a pass was done (every pair the lists
    // select then counts as read, the window's or not), then the pairs made since the last pass.
    // Throws what the archive throws.
    std::vector<VIPair> readPass(SampleArchive& archive, const VIPairSelection& selection);
    // The last pass read has handed on its pairs; a pass not done is read again.
    void passDone();
    // The next pass reads the window again.
    void restart();
    bool following() const { return m_known.has_value(); }

    // What tells cheaply whether the matching stamped or a row lost a match since a pass: a pass
    // that finds it unchanged reads nothing more.
    struct Fingerprint {
        std::int64_t rows = 0; // stamped by the matching
        double rowids = 0;
        double matchTimes = 0;
        friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
    };

private:
    std::optional<std::set<std::wstring>> m_known; // high rows' s_GUIDs, upper case
    Fingerprint m_knownFingerprint;
    std::set<std::wstring> m_read; // what the last pass read
    Fingerprint m_readFingerprint;
    bool m_unchanged = false; // the last pass found the fingerprint it knew
};
