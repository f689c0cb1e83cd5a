#include "plugins/framework/VIPairs.h"

#include "plugins/framework/CExportedRows.h"

#include "plugins/framework/PortOutputConfig.h"
#include "plugins/framework/SampleFilters.h"
#include "plugins/framework/tests/VIMatchTestSupport.h"

#include "appcore/database/ArrayOfSamples.h"

#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Transaction.h"
#include "platform/database/tests/QueryPlan.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace db = platform::database;
using archivetest::TestHome;

namespace {

struct Row {
    std::string id;
    std::string lowId; // the row its "VI Low GUID" names; itself when empty
    std::string matchTime;
    std::string timestamp;
    std::string instrument = "TLX62-A";
};

std::string guidOf(const std::string& id) {
    // A GUID per row name, stable within the test.
    static std::map<std::string, std::string> guids;
    auto& guid = guids[id];
    if (guid.empty()) {
        const Guid created = Guid::create();
        const std::wstring text = created.toString();
        guid.assign(text.begin(), text.end());
    }
    return guid;
}

class VIPairsTest : public testing::Test {
protected:
    void SetUp() override {
        TestHome::instance().recreateDatabase();
        m_settings.start = L"01/01/2026 00:00:00";
        m_settings.end = L"01/31/2026 23:59:59";
    }

    void insert(const std::vector<Row>& rows) {
        db::Connection connection = TestHome::instance().open();
        db::Transaction transaction(connection);
        db::Statement statement(connection, "INSERT INTO Samples (s_GUID, \"VI Low GUID\", \"VI Match Time\", Timestamp, "
                                            "Description, Instrument, \"Average Viscosity\") VALUES (?, ?, ?, ?, ?, ?, 1)");
        for (const Row& row : rows) {
            statement.reset();
            statement.bindAll({guidOf(row.id), guidOf(row.lowId.empty() ? row.id : row.lowId), row.matchTime,
                               row.timestamp, row.id, row.instrument});
            statement.step();
        }
        transaction.commit();
    }

    // Rows stored as results are, unmatched: each its own low row, never stamped.
    void storeUnmatched(const std::vector<std::string>& ids, const std::string& instrument = "TLX62-A") {
        std::vector<Row> rows;
        for (const std::string& id : ids)
            rows.push_back({id, "", "1938-01-01 00:00:00", "2026-01-10 09:00:00", instrument});
        insert(rows);
    }

    static void match(const std::string& low, const std::string& high, const std::string& matchTime) {
        vimatchtest::matchPair(guidOf(low), guidOf(high), matchTime);
    }

    // Each pair as "low>high", checking its link.
    std::vector<std::string> pairs(bool dynamic) {
        std::vector<std::string> out;
        for (const VIPair& pair : RetrieveVIPairs(*GetSampleArchive(), m_settings, dynamic)) {
            EXPECT_EQ(pair.high->viLowGuid, pair.low->sampleGuid);
            out.push_back(std::string(pair.low->description.begin(), pair.low->description.end()) + ">" +
                          std::string(pair.high->description.begin(), pair.high->description.end()));
        }
        return out;
    }

    CPortOutputConfig m_settings;
};

} // namespace

TEST_F(VIPairsTest, PairsAreFormedByTheLinkNotByPosition) {
    // Two pairs matched in the same second, inserted crosswise; a low row linked twice; rows never
    // matched; a pair matched outside the window.
    insert({{"A-low", "", "2026-01-10 10:00:00", "2026-01-10 09:00:00"},
            {"B-low", "", "2026-01-10 10:00:00", "2026-01-10 09:00:00"},
            {"B-high", "B-low", "2026-01-10 10:00:00", "2026-01-10 09:30:00"},
            {"A-high", "A-low", "2026-01-10 10:00:00", "2026-01-10 09:30:00"},
            {"C-low", "", "2026-01-11 10:00:00", "2026-01-11 09:00:00"},
            {"C-high1", "C-low", "2026-01-11 10:00:00", "2026-01-11 09:30:00"},
            {"C-high2", "C-low", "2026-01-11 10:00:00", "2026-01-11 09:40:00"},
            {"Lone", "", "1938-01-01 00:00:00", "2026-01-12 09:00:00"},
            {"D-low", "", "2026-02-10 10:00:00", "2026-01-30 09:00:00"},
            {"D-high", "D-low", "2026-02-10 10:00:00", "2026-02-10 09:00:00"}});
    std::vector<std::string> dynamic = pairs(true);
    std::sort(dynamic.begin(), dynamic.begin() + 2); // same match time: either order
    std::sort(dynamic.begin() + 2, dynamic.begin() + 4);
    EXPECT_EQ(dynamic, (std::vector<std::string>{"A-low>A-high", "B-low>B-high", "C-low>C-high1", "C-low>C-high2"}));
    // The fixed window takes a pair when either row's Timestamp lies in it.
    EXPECT_EQ(pairs(false).size(), 5u);
}

TEST_F(VIPairsTest, NeitherWindowReadsTheWholeTable) {
    // Every 30 s pass of a dynamic window scanned the Samples table; so did each fixed one.
    db::Connection connection = TestHome::instance().open();
    m_settings.instruments = L"Bath*";
    for (const bool dynamic : {true, false}) {
        const std::string plan = db::testing::queryPlan(connection, VIPairsQuery(SelectionOf(m_settings, dynamic), 0));
        for (const char* scan : {"SCAN L", "SCAN H", "SCAN Samples"})
            EXPECT_EQ(plan.find(scan), std::string::npos) << (dynamic ? "dynamic" : "fixed") << "\n" << plan;
    }
    // Nor does the list of pairs a moving window follows.
    const std::string plan = db::testing::queryPlan(connection, VIPairLinksQuery(SelectionOf(m_settings, true), 0, 10));
    for (const char* scan : {"SCAN L", "SCAN H", "SCAN Samples"})
        EXPECT_EQ(plan.find(scan), std::string::npos) << "follow\n" << plan;
}

TEST_F(VIPairsTest, SelectionListsAcceptAPairWhenEitherRowMatches) {
    Row low{"E-low", "", "2026-01-10 10:00:00", "2026-01-10 09:00:00", "Bath-1"};
    Row high{"E-high", "E-low", "2026-01-10 10:00:00", "2026-01-10 09:30:00", "Bath 2"};
    insert({low, high});
    struct Case {
        const wchar_t* instruments;
        std::size_t pairs;
    } const cases[] = {{L"Bath-1", 1}, {L"'Bath 2'", 1}, {L"Bath*", 1}, {L"Other", 0}, {L"x' OR 1=1 --", 0}};
    for (const auto& c : cases) {
        m_settings.instruments = c.instruments;
        EXPECT_EQ(pairs(true).size(), c.pairs) << c.instruments;
    }
}

TEST_F(VIPairsTest, MorePairsThanOneStatementReadsArePagedOn) {
    std::vector<Row> rows;
    const int count = kVIPairRowsPerPage / 2 + 3;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back({"P" + n + "-low", "", "2026-01-10 10:00:00", "2026-01-10 09:00:00"});
        rows.push_back({"P" + n + "-high", "P" + n + "-low", "2026-01-10 10:00:00", "2026-01-10 09:30:00"});
    }
    insert(rows);
    const std::vector<VIPair> found = RetrieveVIPairs(*GetSampleArchive(), m_settings, true);
    ASSERT_EQ(found.size(), std::size_t(count));
    std::set<std::wstring> highs;
    for (const VIPair& pair : found) {
        EXPECT_EQ(pair.high->viLowGuid, pair.low->sampleGuid);
        highs.insert(pair.high->sampleGuid.toString());
    }
    EXPECT_EQ(highs.size(), std::size_t(count));
}

TEST_F(VIPairsTest, MovingWindowSkipsOnlyThePairsItHasSent) {
    insert({{"F-low", "", "2026-01-10 10:00:05", "2026-01-10 09:00:00"},
            {"F-high", "F-low", "2026-01-10 10:00:05", "2026-01-10 09:30:00"}});
    CExportedRows exported;
    for (const VIPair& pair : RetrieveVIPairs(*GetSampleArchive(), m_settings, true))
        exported.markExported(pair.low->viMatchTime, pair.high->sampleGuid);
    // A pair matched later in the same second, after the cycle that sent F.
    insert({{"G-low", "", "2026-01-10 10:00:05", "2026-01-10 09:00:00"},
            {"G-high", "G-low", "2026-01-10 10:00:05", "2026-01-10 09:30:00"}});
    m_settings.start = L"01/10/2026 10:00:05"; // the next window starts at the boundary second
    std::vector<std::string> fresh;
    for (const VIPair& pair : RetrieveVIPairs(*GetSampleArchive(), m_settings, true)) {
        if (!exported.alreadyExported(pair.low->viMatchTime, pair.high->sampleGuid))
            fresh.emplace_back(pair.low->description.begin(), pair.low->description.end());
    }
    EXPECT_EQ(fresh, std::vector<std::string>{"G-low"});
    const auto boundary = exported.boundary().toPtime();
    ASSERT_TRUE(boundary);
    EXPECT_EQ(boost::posix_time::to_simple_string(*boundary), "2026-Jan-10 10:00:05");
}

TEST_F(VIPairsTest, AFollowReadsEachPairMadeAfterItsPassWhateverItsMatchTime) {
    // Every row is stored before the first pass, and the matching stamps rows stored long before:
    // neither the rowid nor the match time tells a pair new.
    storeUnmatched({"F-low", "F-high", "Old-low", "Old-high", "Old-high2", "G-low", "G-high", "H-low", "H-high",
                    "I-low", "I-high", "K-low", "K-high"});
    storeUnmatched({"J-low", "J-high"}, "Bath-1");
    // In the window, and one matched long before it.
    match("F-low", "F-high", "2026-01-10 10:00:05");
    match("Old-low", "Old-high", "2025-06-01 10:00:00");
    const VIPairSelection selection = SelectionOf(m_settings, true);
    VIPairFollow follow;
    const auto pass = [&] {
        std::vector<std::string> read;
        for (const VIPair& pair : follow.readPass(*GetSampleArchive(), selection)) {
            EXPECT_EQ(pair.high->viLowGuid, pair.low->sampleGuid);
            read.emplace_back(pair.high->description.begin(), pair.high->description.end());
        }
        return read;
    };
    EXPECT_EQ(pass(), std::vector<std::string>{"F-high"});
    EXPECT_FALSE(follow.following());
    follow.passDone();
    EXPECT_TRUE(follow.following());
    // Matched after that pass: an hour earlier (the autumn hour again), months before the window, in
    // the same second, after it; and a row that joins an old low row as a second high row.
    match("G-low", "G-high", "2026-01-10 09:00:05");
    match("H-low", "H-high", "2025-12-01 10:00:00");
    match("I-low", "I-high", "2026-01-10 10:00:05");
    match("Old-low", "Old-high2", "2025-06-01 10:00:00");
    // Not done (the pass was stopped): the same pairs again, in match time order.
    const std::vector<std::string> made{"Old-high2", "H-high", "G-high", "I-high"};
    EXPECT_EQ(pass(), made);
    EXPECT_EQ(pass(), made);
    follow.passDone();
    EXPECT_TRUE(pass().empty());
    follow.passDone();
    // The lists still choose.
    match("J-low", "J-high", "2026-01-10 08:00:00");
    match("K-low", "K-high", "2026-01-10 08:00:01");
    VIPairSelection bath = selection;
    bath.instruments = L"Bath*";
    EXPECT_EQ(follow.readPass(*GetSampleArchive(), bath).size(), 1u);
    // A restart reads the window again.
    follow.restart();
    std::vector<std::string> window = pass();
    std::sort(window.begin(), window.end());
    EXPECT_EQ(window, (std::vector<std::string>{"F-high", "G-high", "I-high", "J-high", "K-high"}));
}

TEST_F(VIPairsTest, AFollowReadsTheLinksOfAFilePutInPlaceOfTheDatabase) {
    storeUnmatched({"A-low", "A-high", "B-low", "B-high"});
    match("A-low", "A-high", "2026-01-10 10:00:00");
    match("B-low", "B-high", "2026-01-10 10:00:01");
    const VIPairSelection selection = SelectionOf(m_settings, true);
    VIPairFollow follow;
    EXPECT_EQ(follow.readPass(*GetSampleArchive(), selection).size(), 2u);
    follow.passDone();
    // Another file, whose log has fewer entries than the one followed had.
    TestHome::instance().recreateDatabase();
    storeUnmatched({"C-low", "C-high"});
    match("C-low", "C-high", "2026-01-10 10:00:02");
    const std::vector<VIPair> next = follow.readPass(*GetSampleArchive(), selection);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].high->description, L"C-high");
}

TEST_F(VIPairsTest, AFollowWhoseNewestLinksWentWithTheirRowsSendsNothingOld) {
    storeUnmatched({"Old-low", "Old-high", "A-low", "A-high", "B-low", "B-high"});
    // Linked before the window opened and matched long before it: never the window's.
    match("Old-low", "Old-high", "2025-06-01 10:00:00");
    const VIPairSelection selection = SelectionOf(m_settings, true);
    VIPairFollow follow;
    EXPECT_TRUE(follow.readPass(*GetSampleArchive(), selection).empty());
    follow.passDone();
    match("A-low", "A-high", "2026-01-10 10:00:00");
    ASSERT_EQ(follow.readPass(*GetSampleArchive(), selection).size(), 1u);
    follow.passDone();
    // The newest link's row deleted: its entry goes with it, and the log's last entry is older than
    // the one the follow has read.
    {
        db::Connection connection = TestHome::instance().open();
        connection.execute("DELETE FROM Samples WHERE s_GUID = '" + guidOf("A-high") + "'");
    }
    EXPECT_TRUE(follow.readPass(*GetSampleArchive(), selection).empty());
    follow.passDone();
    match("B-low", "B-high", "2026-01-10 10:00:01");
    const std::vector<VIPair> next = follow.readPass(*GetSampleArchive(), selection);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].high->description, L"B-high");
}

TEST_F(VIPairsTest, PagesFollowTheStoredOrderSoPairsMadeBetweenThemLoseNone) {
    std::vector<Row> rows;
    const int count = kVIPairRowsPerPage / 2 + 3;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        rows.push_back({"P" + n + "-low", "", "2026-01-10 10:00:00", "2026-01-10 09:00:00"});
        rows.push_back({"P" + n + "-high", "P" + n + "-low", "2026-01-10 10:00:00", "2026-01-10 09:30:00"});
    }
    insert(rows);
    const VIPairSelection selection = SelectionOf(m_settings, true);
    const auto page = [&](std::int64_t after, std::multiset<std::string>& highs) {
        CAvailableDataFilter filter(VIPairsQuery(selection, after));
        ArrayOfSamples read;
        GetSampleArchive()->retrieveSamples(&read, &filter);
        for (int i = 0; i < read.GetSize(); ++i) {
            if (read[i]->viLowGuid != read[i]->sampleGuid)
                highs.insert(std::string(read[i]->description.begin(), read[i]->description.end()));
        }
        return read.GetSize() ? read[read.GetSize() - 1]->storedRow : after;
    };
    std::multiset<std::string> highs;
    const std::int64_t last = page(0, highs);
    EXPECT_EQ(highs.size(), std::size_t(kVIPairRowsPerPage / 2));
    // Pairs made between the pages, matched before every pair of the first page.
    insert({{"Q-low", "", "2026-01-09 10:00:00", "2026-01-09 09:00:00"},
            {"Q-high", "Q-low", "2026-01-09 10:00:00", "2026-01-09 09:30:00"}});
    page(last, highs);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(highs.count("P" + std::to_string(i) + "-high"), 1u) << i;
    EXPECT_EQ(highs.count("Q-high"), 1u);
    EXPECT_EQ(highs.size(), std::size_t(count + 1));
}
