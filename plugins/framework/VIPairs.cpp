#include "plugins/framework/VIPairs.h"

#include "plugins/framework/PortOutputConfig.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"

#include <algorithm>
#include <cwctype>
#include <exception>
#include <string>

namespace db = platform::database;

namespace {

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

// The pairs (low, high, match time, high row's rowid, its last link) of which the terms accept the
// rows L and H, the lists applied to both.
db::BoundQuery pairsWhere(const VIPairSelection& selection, const db::BoundQuery& terms) {
    db::BoundQuery pairs{
        "SELECT L.s_GUID AS lowGuid, H.s_GUID AS highGuid, L.\"VI Match Time\" AS pairTime, "
        "H.rowid AS highRow, (SELECT max(Seq) FROM \"VI Links\" WHERE s_GUID = H.s_GUID) AS link "
        "FROM Samples AS L INNER JOIN Samples AS H "
        "ON L.s_GUID = H.\"VI Low GUID\" AND L.s_GUID <> H.s_GUID "
        "AND L.\"VI Low GUID\" = H.\"VI Low GUID\" WHERE " +
            terms.sql,
        terms.values};
    appendEitherRow(pairs, "Instrument", selection.instruments);
    appendEitherRow(pairs, "Tray", selection.tubes);
    appendEitherRow(pairs, "Technician", selection.technicians);
    appendEitherRow(pairs, "Description", selection.sampleIds);
    return pairs;
}

// Both rows of each of the pairs, the low row first. The rowid column is the high row's rowid (the
// pair's place in stored order) on the high row, the pair's last link on the low row: a read gives
// rows of Samples columns only.
db::BoundQuery rowsOf(db::BoundQuery pairs, const std::string& pageTerms, const std::vector<db::Value>& pageValues) {
    pairs.sql = "WITH pairs AS (" + pairs.sql + "), page AS (SELECT * FROM pairs" + pageTerms +
                ") SELECT Samples.*, CASE WHEN Samples.s_GUID = page.highGuid THEN page.highRow "
                "ELSE coalesce(page.link, 0) END AS rowid, page.highGuid AS pairKey, "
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
            VIPair pair{std::make_unique<Sample>(low), std::make_unique<Sample>(high), low.storedRow};
            pair.low->storedRow = high.storedRow;
            pairs.push_back(std::move(pair));
            i += 2;
        } else {
            ++i;
        }
    }
    return {count, count ? rows[count - 1]->storedRow : 0};
}

// In the order of the low row's match time, then of the high row's s_GUID (VIPairReadOrder, the
// GUIDs' texts made only for pairs of one match time).
void sortByMatchTime(std::vector<VIPair>& pairs) {
    std::stable_sort(pairs.begin(), pairs.end(), [](const VIPair& a, const VIPair& b) {
        const double at = a.low->viMatchTime.value();
        const double bt = b.low->viMatchTime.value();
        if (at != bt)
            return at < bt;
        return upperGuidText(a.high->sampleGuid.toString()) < upperGuidText(b.high->sampleGuid.toString());
    });
}

// The last entry ever made in the log of the links; 0 while it has had none. Entries pruned from
// its end do not take it back: the log's own sequence keeps it.
std::int64_t lastLink(SampleArchive& archive) {
    // In the columns of a Samples row, the only shape the archive reads. A file without the log
    // fails, as reading the log would.
    CAvailableDataFilter filter({"SELECT max(coalesce(max(Seq), 0), coalesce((SELECT seq FROM sqlite_sequence "
                                 "WHERE name = 'VI Links'), 0)) AS rowid FROM \"VI Links\"",
                                 {}});
    ArrayOfSamples rows;
    archive.retrieveSamples(&rows, &filter);
    return rows.IsEmpty() ? 0 : rows[0]->storedRow;
}

// Leaves out the pairs linked after the log's entry last: a later read takes them.
void dropLinkedAfter(std::vector<VIPair>& pairs, std::int64_t last) {
    std::erase_if(pairs, [last](const VIPair& pair) { return pair.link > last; });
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

db::BoundQuery VIPairLinksQuery(const VIPairSelection& selection, std::int64_t afterLink, std::int64_t lastLink) {
    return rowsOf(pairsWhere(selection, {"H.s_GUID IN (SELECT s_GUID FROM \"VI Links\" WHERE Seq > ? AND Seq <= ?)",
                                         {db::Value(afterLink), db::Value(lastLink)}}),
                  "", {});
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

std::wstring VIPairIdentity(const VIPair& pair) {
    return upperGuidText(pair.high->sampleGuid.toString()) + L">" + upperGuidText(pair.high->viLowGuid.toString());
}

ReadOrder VIPairReadOrder(const VIPair& pair) {
    return {pair.low->viMatchTime.value(), upperGuidText(pair.high->sampleGuid.toString()), 0};
}

std::vector<VIPair> VIPairFollow::readPass(SampleArchive& archive, const VIPairSelection& selection) {
    // The log's end before the pairs: a link made in between is read by the next pass as well, and
    // known by then if this one read it.
    m_readLink = lastLink(archive);
    m_lastRead = m_readLink;
    m_read.clear();
    std::vector<VIPair> pairs;
    std::int64_t first = m_knownLink;
    if (!m_known) {
        // Read again before a pass was done: the window's pairs that the first pass read, not more.
        if (!m_firstSelection)
            m_firstSelection = selection;
        pairs = RetrieveVIPairs(archive, *m_firstSelection);
        dropLinkedAfter(pairs, m_readLink);
        for (const VIPair& pair : pairs)
            m_read.insert(VIPairIdentity(pair));
        if (!m_origin && !m_firstRead) {
            m_firstRead = m_readLink;
            return pairs;
        }
        // Read again: the links made since the first read went to some ports already.
        first = m_origin ? *m_origin : *m_firstRead;
    }
    if (m_readLink == first)
        return pairs; // no link made
    // A log that went back belongs to another file put in place of the database: read it all, the
    // pairs known are still not sent again.
    if (m_readLink < first)
        first = 0;
    takeUnknown(readLinks(archive, selection, first, m_readLink), m_read, pairs);
    return pairs;
}

void VIPairFollow::takeUnknown(std::vector<VIPair> read, std::set<std::wstring>& seen, std::vector<VIPair>& pairs) const {
    for (VIPair& pair : read) {
        std::wstring identity = VIPairIdentity(pair);
        if (!(m_known && m_known->count(identity)) && seen.insert(std::move(identity)).second)
            pairs.push_back(std::move(pair));
    }
    sortByMatchTime(pairs);
}

std::vector<VIPair> VIPairFollow::readLinks(SampleArchive& archive, const VIPairSelection& selection,
                                            std::int64_t after, std::int64_t last) {
    // An entry names one high row, which reads as two rows: a statement reads at most a page.
    constexpr std::int64_t kLinksPerStatement = kVIPairRowsPerPage / 2;
    std::vector<VIPair> read;
    for (std::int64_t first = after; first < last; first += kLinksPerStatement)
        readPairs(archive, VIPairLinksQuery(selection, first, std::min(last, first + kLinksPerStatement)),
                  read);
    dropLinkedAfter(read, last);
    return read;
}

std::vector<VIPair> VIPairFollow::readNew(SampleArchive& archive, const VIPairSelection& selection) {
    if (!m_lastRead)
        return readPass(archive, selection);
    const std::int64_t last = lastLink(archive);
    // A log that went back belongs to another file: the next full read sorts that out.
    const std::int64_t first = last < *m_lastRead ? 0 : *m_lastRead;
    m_lastRead = last;
    std::vector<VIPair> pairs;
    std::set<std::wstring> seen;
    takeUnknown(readLinks(archive, selection, first, last), seen, pairs);
    return pairs;
}

void VIPairFollow::passDone() {
    if (!m_known)
        m_known.emplace();
    m_known->merge(m_read);
    m_knownLink = m_readLink;
    m_read.clear();
}

void VIPairFollow::restart(std::optional<std::int64_t> origin) {
    m_known.reset();
    m_knownLink = 0;
    m_read.clear();
    m_readLink = 0;
    m_lastRead.reset();
    m_firstRead.reset();
    m_origin = origin;
    m_firstSelection.reset();
}

std::optional<std::int64_t> VIPairFollow::LogEnd(SampleArchive& archive) {
    try {
        return lastLink(archive);
    } catch (const std::exception&) {
        // The first pass reads the log's end itself, as it does without an origin.
        return std::nullopt;
    }
}
