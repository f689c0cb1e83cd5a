#include "plugins/framework/VIPairs.h"

#include "plugins/framework/PortOutputConfig.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"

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

} // namespace

db::BoundQuery VIPairsQuery(const VIPairSelection& selection, int page) {
    const db::Value start = windowValue(selection.start);
    const db::Value end = windowValue(selection.end);
    // The pairs one row of which lies in the window by the given column, the lists applied to both.
    const auto pairsIn = [&](const std::string& windowColumn) {
        db::BoundQuery pairs{"SELECT L.s_GUID AS lowGuid, H.s_GUID AS highGuid, L.\"VI Match Time\" AS pairTime "
                             "FROM Samples AS L INNER JOIN Samples AS H ON L.s_GUID = H.\"VI Low GUID\" "
                             "AND L.s_GUID <> H.s_GUID AND L.\"VI Low GUID\" = H.\"VI Low GUID\" WHERE (" +
                                 windowColumn + " >= ? AND " + windowColumn + " <= ?)",
                             {start, end}};
        appendEitherRow(pairs, "Instrument", selection.instruments);
        appendEitherRow(pairs, "Tray", selection.tubes);
        appendEitherRow(pairs, "Technician", selection.technicians);
        appendEitherRow(pairs, "Description", selection.sampleIds);
        return pairs;
    };
    db::BoundQuery query;
    if (selection.dynamic) {
        query = pairsIn("L.\"VI Match Time\"");
    } else {
        // One branch per row, each served by the time-stamp index: an OR of the two rows' windows
        // makes SQLite read the whole table.
        query = pairsIn("L.Timestamp");
        const db::BoundQuery high = pairsIn("H.Timestamp");
        query.sql += " UNION " + high.sql;
        query.values.insert(query.values.end(), high.values.begin(), high.values.end());
    }
    query.sql = "WITH pairs AS (" + query.sql +
                ") SELECT Samples.*, pairs.pairTime AS pairTime, pairs.highGuid AS pairKey, "
                "Samples.s_GUID = pairs.highGuid AS pairSide FROM pairs INNER JOIN Samples "
                "ON Samples.s_GUID = pairs.lowGuid OR Samples.s_GUID = pairs.highGuid "
                "ORDER BY pairs.pairTime, pairs.highGuid, pairSide";
    return PageOf(std::move(query), kVIPairRowsPerPage, page);
}

std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const VIPairSelection& selection) {
    std::vector<VIPair> pairs;
    for (int page = 0;; ++page) {
        CAvailableDataFilter filter(VIPairsQuery(selection, page));
        ArrayOfSamples rows;
        archive.retrieveSamples(&rows, &filter);
        const int count = static_cast<int>(rows.GetSize());
        // Each pair is its low row followed by its high row; a page holds whole pairs.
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
        if (count < kVIPairRowsPerPage)
            return pairs;
    }
}

VIPairSelection SelectionOf(const CPortOutputConfig& settings, bool dynamic) {
    return {settings.start,  settings.end,         dynamic,           settings.instruments,
            settings.trays, settings.technicians, settings.sampleIds};
}

std::vector<VIPair> RetrieveVIPairs(SampleArchive& archive, const CPortOutputConfig& settings, bool dynamic) {
    return RetrieveVIPairs(archive, SelectionOf(settings, dynamic));
}
