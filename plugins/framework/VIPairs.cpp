#include "plugins/framework/VIPairs.h"

#include "plugins/framework/PortOutputConfig.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <string>

namespace db = platform::database;

namespace {

// The "VI Match Time" of a row never matched.
constexpr char kNeverMatched[] = "1938-01-01 00:00:00";

// The GUIDs fetched per statement of the pairs a follow pass has not read.
constexpr std::size_t kPairsPerFetch = 500;

// Either row of the pair matches the list.
void appendEitherRow(db::BoundQuery& query, const std::string& column, const std::wstring& list) {
    const db::BoundQuery low = BuildLikeTerms("L." + column, list);
    if (low.sql.empty())
        return;
    const db::BoundQuery high = BuildLikeTerms("H." + column, list);
    db::BoundQuery either{"(" + low.sql + " OR " + high.sql + ")", low.values};
    either.values.insert(either.values.end(), high.values.begin(), high.values.end());
    AppendCondition(query, either);
}

db::Value windowValue(const std::wstring& text) {
    // A text that is no date binds NULL, which no comparison accepts.
    const auto stored = StoredTimeText(text);
    return stored ? db::Value(*stored) : db::Value();
}

// The pairs (low, high, match time, high row's rowid) of which the terms accept the rows L and H,
// the lists applied to both.
db::BoundQuery pairsWhere(const VIPairSelection& selection, const db::BoundQuery& terms) {
    db::BoundQuery pairs{"SELECT L.s_GUID AS lowGuid, H.s_GUID AS highGuid, L.\"VI Match Time\" AS pairTime, "
                         "H.rowid AS highRow FROM Samples AS L INNER JOIN Samples AS H "
                         "ON L.s_GUID = H.\"VI Low GUID\" AND L.s_GUID <> H.s_GUID "
                         "AND L.\"VI Low GUID\" = H.\"VI Low GUID\" WHERE " + terms.sql,
                         terms.values};
    appendEitherRow(pairs, "Instrument", selection.instruments);
    appendEitherRow(pairs, "Tray", selection.tubes);
    appendEitherRow(pairs, "Technician", selection.technicians);
    appendEitherRow(pairs, "Description", selection.sampleIds);
    return pairs;
}

// Every pair the lists select, whatever its times. Every pair the matching made has a match time
// after the one of rows never matched; the condition lets the match time index find the pairs
// instead of a scan of the table.
db::BoundQuery followedPairs(const VIPairSelection& selection) {
    return pairsWhere(selection, {"L.\"VI Match Time\" > ?", {db::Value(std::string(kNeverMatched))}});
}

// Both rows of each of the pairs, the low row first; the rowid column is the high row's, the pair's
// place in stored order.
db::BoundQuery rowsOf(db::BoundQuery pairs, const std::string& pageTerms, const std::vector<db::Value>& pageValues) {
    pairs.sql = "WITH pairs AS (" + pairs.sql + "), page AS (SELECT * FROM pairs" + pageTerms +
                ") SELECT Samples.*, page.highRow AS rowid, page.highGuid AS pairKey, "
                "Samples.s_GUID = page.highGuid AS pairSide FROM page INNER JOIN Samples "
                "ON Samples.s_GUID = page.lowGuid OR Samples.s_GUID = page.highGuid "
                "ORDER BY page.highRow, pairSide";
    pairs.values.insert(pairs.values.end(), pageValues.begin(), pageValues.end());
    return pairs;
}

std::wstring upperGuidText(std::wstring text) {
    for (wchar_t& c : text)
        c = wchar_t(std::towupper(wint_t(c)));
    return text;
}

// Appends the pairs of the rows (each the low row followed by its high row) to pairs; the number of
// rows read and the last one's rowid.
StoredRowPage readPairs(SampleArchive& archive, const db::BoundQuery& query, std::vector<VIPair>& pairs) {
    CAvailableDataFilter filter(query);
    ArrayOfSamples rows;
    archive.retrieveSamples(&rows, &filter);
    const int count = static_cast<int>(rows.GetSize());
    for (int i = 0; i + 1 < count;) {
        Sample& low = *rows[i];
        Sample& high = *rows[i + 1];
        if (high.viLowGuid == low.sampleGuid && !(high.sampleGuid == low.sampleGuid)) {
            pairs.push_back({std::make_unique<Sample>(low), std::make_unique<Sample>(high)});
            i += 2;
        } else {
            ++i;
        }
    }
    return {count, count ? rows[count - 1]->storedRow : 0};
}

// In the order of the low row's match time, then of the high row's s_GUID.
void sortByMatchTime(std::vector<VIPair>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const VIPair& a, const VIPair& b) {
        const double at = a.low->viMatchTime.value();
        const double bt = b.low->viMatchTime.value();
        if (at != bt)
            return at < bt;
        return upperGuidText(a.high->sampleGuid.toString()) < upperGuidText(b.high->sampleGuid.toString());
    });
}

// The rows the matching has stamped, in one row: their number and the sums of their rowids and
// match times. A match stamps both its rows, so a pair made (or gone) changes it, but for a
// coincidence no pass meets: rows as many, of the same rowids and times, gone as it is made. The
// match time index holds all it reads.
VIPairFollow::Fingerprint matchedRowsFingerprint(SampleArchive& archive) {
    // In the columns of a Samples row, the only shape the archive reads.
    CAvailableDataFilter filter({"SELECT count(*) AS rowid, total(rowid) AS \"Average Viscosity\", "
                                 "total(julianday(\"VI Match Time\")) AS Density FROM Samples "
                                 "WHERE \"VI Match Time\" > ?",
                                 {db::Value(std::string(kNeverMatched))}});
    ArrayOfSamples rows;
    archive.retrieveSamples(&rows, &filter);
    if (rows.IsEmpty())
        return {};
    const Sample& row = *rows[0];
    return {row.storedRow, row.averageViscosity, row.density};
}

// The high rows of every pair the lists select, whatever its times, page after page.
std::set<std::wstring> pairKeys(SampleArchive& archive, const VIPairSelection& selection) {
    std::set<std::wstring> keys;
    ReadByStoredRow(kVIPairRowsPerPage, [&](std::int64_t after) {
        CAvailableDataFilter filter(VIPairKeysQuery(selection, after));
        ArrayOfSamples rows;
        archive.retrieveSamples(&rows, &filter);
        for (int i = 0; i < rows.GetSize(); ++i)
            keys.insert(upperGuidText(rows[i]->sampleGuid.toString()));
        const int count = static_cast<int>(rows.GetSize());
        return StoredRowPage{count, count ? rows[count - 1]->storedRow : after};
    });
    return keys;
}

} // namespace

db::BoundQuery VIPairsQuery(const VIPairSelection& selection, std::int64_t afterRow) {
    const db::Value start = windowValue(selection.start);
    const db::Value end = windowValue(selection.end);
    const auto window = [&](const std::string& column) {
        return db::BoundQuery{"(" + column + " >= ? AND " + column + " <= ?)", {start, end}};
    };
    db::BoundQuery pairs;
    if (selection.dynamic) {
        pairs = pairsWhere(selection, window("L.\"VI Match Time\""));
    } else {
        // One branch per row, each served by the time-stamp index: an OR of the two rows' windows
        // makes SQLite read the whole table.
        pairs = pairsWhere(selection, window("L.Timestamp"));
        const db::BoundQuery high = pairsWhere(selection, window("H.Timestamp"));
        pairs.sql += " UNION " + high.sql;
        pairs.values.insert(pairs.values.end(), high.values.begin(), high.values.end());
    }
    return rowsOf(std::move(pairs), " WHERE highRow > ? ORDER BY highRow LIMIT ?",
                  {db::Value(afterRow), db::Value(std::int64_t{kVIPairRowsPerPage / 2})});
}

db::BoundQuery VIPairKeysQuery(const VIPairSelection& selection, std::int64_t afterRow) {
    const db::BoundQuery pairs = followedPairs(selection);
    db::BoundQuery page{"SELECT highGuid AS s_GUID, highRow AS rowid FROM (" + pairs.sql +
                            ") WHERE highRow > ? ORDER BY highRow LIMIT ?",
                        pairs.values};
    page.values.emplace_back(afterRow);
    page.values.emplace_back(std::int64_t{kVIPairRowsPerPage});
    return page;
}

std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const VIPairSelection& selection) {
    std::vector<VIPair> pairs;
    // A page holds whole pairs: two rows each, adjacent.
    ReadByStoredRow(kVIPairRowsPerPage, [&](std::int64_t after) {
        return readPairs(archive, VIPairsQuery(selection, after), pairs);
    });
    sortByMatchTime(pairs);
    return pairs;
}

VIPairSelection SelectionOf(const CPortOutputConfig& settings, bool dynamic) {
    return {settings.start,  settings.end,         dynamic,           settings.instruments,
            settings.trays, settings.technicians, settings.sampleIds};
}

std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const CPortOutputConfig& settings, bool dynamic) {
    return RetrieveVIPairs(archive, SelectionOf(settings, dynamic));
}

std::vector<VIPair> VIPairFollow::readPass(SampleArchive& archive, const VIPairSelection& selection) {
    // Each read before what follows it, so that a pair made in between is left to the next pass,
    // not lost (it changes the next fingerprint).
    m_readFingerprint = matchedRowsFingerprint(archive);
    m_unchanged = m_known && m_readFingerprint == m_knownFingerprint;
    if (m_unchanged)
        return {}; // no pair made or gone: nothing to read
    m_read = pairKeys(archive, selection);
    std::vector<VIPair> pairs;
    if (!m_known) {
        pairs = RetrieveVIPairs(archive, selection);
        for (const VIPair& pair : pairs)
            m_read.insert(upperGuidText(pair.high->sampleGuid.toString()));
        return pairs;
    }
    std::vector<std::wstring> fresh;
    std::set_difference(m_read.begin(), m_read.end(), m_known->begin(), m_known->end(), std::back_inserter(fresh));
    for (std::size_t first = 0; first < fresh.size(); first += kPairsPerFetch) {
        const std::size_t last = std::min(fresh.size(), first + kPairsPerFetch);
        db::BoundQuery terms{"H.s_GUID IN (", {}};
        for (std::size_t i = first; i < last; ++i) {
            terms.sql += i == first ? "?" : ", ?";
            terms.values.emplace_back(fresh[i]);
        }
        terms.sql += ")";
        readPairs(archive, rowsOf(pairsWhere(selection, terms), "", {}), pairs);
    }
    sortByMatchTime(pairs);
    // What the pairs of a pass hold beyond the keys read (none, unless the archive changed between
    // the statements) counts as read too.
    for (const VIPair& pair : pairs)
        m_read.insert(upperGuidText(pair.high->sampleGuid.toString()));
    m_read.insert(m_known->begin(), m_known->end());
    return pairs;
}

void VIPairFollow::passDone() {
    if (!m_unchanged)
        m_known = std::move(m_read);
    m_knownFingerprint = m_readFingerprint;
    m_read.clear();
}

void VIPairFollow::restart() {
    m_known.reset();
    m_read.clear();
    m_unchanged = false;
}
