#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace db = platform::database;

namespace {

// A samples.mdb made from the schema, with a few rows.
class SampleFiltersTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-filters-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_connection = std::make_unique<db::Connection>(m_folder / "samples.mdb", db::Connection::OpenMode::ReadWriteCreate);
        db::applySchemaFile(*m_connection, ORVANTA_SCHEMA_FILE);
        const struct {
            const char* id;
            const char* instrument;
            const char* tray;
            const char* time;
        } rows[] = {{"S1", "TLX62-A", "T1", "2026-01-02 10:00:00"},
                    {"S2", "TLX62-B", "T_2", "2026-01-02 11:00:00"},
                    {"S3", "MiniLX", "T12", "2026-01-03 09:00:00"}};
        for (const auto& row : rows) {
            db::Statement insert(*m_connection, "INSERT INTO Samples (s_GUID, Description, Instrument, Tray, Timestamp) "
                                                "VALUES (hex(randomblob(16)), ?, ?, ?, ?)");
            insert.bindAll({std::string(row.id), std::string(row.instrument), std::string(row.tray),
                            std::string(row.time)});
            insert.step();
        }
    }
    void TearDown() override {
        m_connection.reset();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    void insert(const std::string& id, const std::string& time) {
        db::Statement statement(*m_connection, "INSERT INTO Samples (s_GUID, Description, Timestamp) "
                                               "VALUES (hex(randomblob(16)), ?, ?)");
        statement.bindAll({id, time});
        statement.step();
    }

    std::vector<std::string> ids(db::BoundQuery query) {
        db::Statement select(*m_connection, query);
        std::vector<std::string> found;
        while (select.step())
            found.push_back(select.columnText(0));
        return found;
    }

    std::filesystem::path m_folder;
    std::unique_ptr<db::Connection> m_connection;
};

TEST_F(SampleFiltersTest, SelectionListsAreBoundLikeTermsWithTheirWildcardsMapped) {
    const struct {
        const char* column;
        const wchar_t* list;
        std::vector<std::string> found;
    } cases[] = {
        {"Instrument", L"", {"S1", "S2", "S3"}},
        {"Instrument", L"'TLX62-A','MiniLX'", {"S1", "S3"}},
        {"Instrument", L"'tlx*'", {"S1", "S2"}},
        {"Instrument", L"TLX62-?", {"S1", "S2"}},
        // "_" and "%" of a stored value match only themselves.
        {"Tray", L"'T_2'", {"S2"}},
        {"Tray", L"'T_'", {}},
        {"Instrument", L"'%'", {}},
        // Stored text never becomes statement text.
        {"Instrument", L"'x'') OR 1=1 --'", {}},
        {"Instrument", L"x' OR '1'='1", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        db::BoundQuery query{"SELECT Description FROM Samples WHERE 1", {}};
        AppendCondition(query, BuildLikeTerms(c.column, c.list));
        query.sql += " ORDER BY Description;";
        EXPECT_EQ(query.sql.find('\''), query.sql.find("'\\'")); // the only quotes are the escape's
        EXPECT_EQ(ids(query), c.found);
    }
}

TEST_F(SampleFiltersTest, TheTimeWindowIsBoundAsStoredTimes) {
    const struct {
        const wchar_t* text;
        std::optional<std::string> stored;
    } cases[] = {{L"01/02/2026 10:30:00", "2026-01-02 10:30:00"},
                 {L"12/31/1999 23:59:59", "1999-12-31 23:59:59"},
                 {L"02/30/2026 10:00:00", std::nullopt},
                 {L"01/02/2026 24:00:00", std::nullopt},
                 {L"01/02/2026 10:00:00'; DROP TABLE Samples; --", std::nullopt},
                 {L"", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(StoredTimeText(c.text), c.stored);

    db::BoundQuery query{"SELECT Description FROM Samples WHERE Timestamp >= ? AND Timestamp <= ? ORDER BY Timestamp;",
                         {*StoredTimeText(L"01/02/2026 10:30:00"), *StoredTimeText(L"01/03/2026 09:00:00")}};
    EXPECT_EQ(ids(query), (std::vector<std::string>{"S2", "S3"}));
}

TEST_F(SampleFiltersTest, ThePagesListsAreRestrictedToTheChosenInstruments) {
    EXPECT_EQ(ids(DistinctValuesQuery("Tray", L"")).size(), 3u);
    const db::BoundQuery query = DistinctValuesQuery("Tray", L"'TLX62-A', 'MiniLX'");
    EXPECT_EQ(query.values.size(), 2u);
    std::vector<std::string> trays = ids(query);
    std::sort(trays.begin(), trays.end());
    EXPECT_EQ(trays, (std::vector<std::string>{"T1", "T12"}));
    EXPECT_TRUE(ids(DistinctValuesQuery("Tray", L"'x\") OR 1=1 --'")).empty());
}

// The archive over the fixture's file; after each request it deletes the row named next, as
// another program may while a report reads page after page.
class DeletingArchive : public SampleArchive {
public:
    explicit DeletingArchive(db::Connection& connection) : m_connection(connection) {}
    int retrieveSamples(ArrayOfSamples* out, SampleArchiveFilter* filter) override {
        db::Statement select(m_connection, filter->GetSql());
        const auto description = select.findColumn("Description");
        const auto timestamp = select.findColumn("Timestamp");
        while (select.step()) {
            auto sample = std::make_unique<Sample>();
            if (description)
                sample->description = select.columnWideText(*description);
            if (timestamp)
                sample->timestamp =
                    OleDateTime::fromPtime(boost::posix_time::time_from_string(select.columnText(*timestamp)));
            sample->storedRow = select.columnInt64("rowid");
            out->Add(std::move(sample));
        }
        if (!deletions.empty()) {
            db::Statement remove(m_connection, "DELETE FROM Samples WHERE Description = ?");
            remove.bindAll({deletions.front()});
            remove.step();
            deletions.erase(deletions.begin());
        }
        return 1;
    }
    int storeSample(Sample*) override { return 0; }
    int storeSamples(ArrayOfSamples*) override { return 0; }

    std::vector<std::string> deletions;

private:
    db::Connection& m_connection;
};

std::vector<std::wstring> descriptions(const ArrayOfSamples& rows) {
    std::vector<std::wstring> found;
    for (const auto& row : rows)
        found.push_back(row->description);
    return found;
}

// Rows deleted between two pages make no other row be skipped, and the rows come in time order
// whatever the order they were stored in.
TEST_F(SampleFiltersTest, PagesReadWhileRowsAreDeletedSkipNoRow) {
    insert("S0", "2026-01-01 08:00:00"); // stored last, stamped first
    const db::BoundQuery query{kSampleRowsSelect + TimeWindowTerms(L"01/01/2026 00:00:00", L"01/31/2026 00:00:00").sql,
                               TimeWindowTerms(L"01/01/2026 00:00:00", L"01/31/2026 00:00:00").values};
    DeletingArchive archive(*m_connection);
    EXPECT_EQ(NewestStoredSample(archive), 4);
    archive.deletions = {"S1", "S2"}; // each just after the page that read it
    ArrayOfSamples rows;
    RetrieveAllSamples(archive, query, rows, 1);
    EXPECT_EQ(descriptions(rows), (std::vector<std::wstring>{L"S0", L"S1", L"S2", L"S3"}));
}

// Once a pass has read the window, the next passes read the rows stored since, whatever their time
// stamps (a row stored late, or in the repeated hour after the autumn clock change), and each pass
// stops at the newest row stored when it began.
TEST_F(SampleFiltersTest, AFollowedWindowTakesTheRowsStoredSinceItsLastPass) {
    const db::BoundQuery window = TimeWindowTerms(L"01/02/2026 10:30:00", L"01/31/2026 00:00:00");
    const auto read = [&](const db::BoundQuery& terms) {
        return ids({"SELECT Description FROM Samples WHERE " + terms.sql + " ORDER BY rowid", terms.values});
    };
    StoredRowFollow follow;
    EXPECT_FALSE(follow.following());
    EXPECT_EQ(read(follow.passTerms(window, 3)), (std::vector<std::string>{"S2", "S3"}));
    insert("LATE", "2026-01-03 08:59:59"); // stamped before S3, the last row shown
    EXPECT_EQ(read(follow.passTerms(window, 3)), (std::vector<std::string>{"S2", "S3"}));
    follow.passDone(3);
    EXPECT_TRUE(follow.following());
    insert("REPEATED", "2026-01-03 08:30:00");
    // Stored after the pass began: left to the next one.
    EXPECT_EQ(read(follow.passTerms(window, 4)), (std::vector<std::string>{"LATE"}));
    follow.passDone(4);
    EXPECT_EQ(read(follow.passTerms(window, 5)), (std::vector<std::string>{"REPEATED"}));
    follow.restart();
    EXPECT_EQ(read(follow.passTerms(window, 5)), (std::vector<std::string>{"S2", "S3", "LATE", "REPEATED"}));
}

// Passes that follow their reads: one that reads only new rows takes those stored since the last read;
// one that reads again before a pass was done takes the window's rows up to the first read and every
// row stored after it, whatever its time stamp.
TEST_F(SampleFiltersTest, ReadsOfAWindowNotDoneYetTakeEveryRowStoredAfterTheFirst) {
    const db::BoundQuery window = TimeWindowTerms(L"01/02/2026 10:30:00", L"01/31/2026 00:00:00");
    const auto read = [&](const db::BoundQuery& terms) {
        return ids({"SELECT Description FROM Samples WHERE " + terms.sql + " ORDER BY rowid", terms.values});
    };
    StoredRowFollow follow;
    EXPECT_EQ(read(follow.passTerms(window, 3, true)), (std::vector<std::string>{"S2", "S3"})) << "nothing read yet";
    follow.passRead(3);
    insert("BEFORE", "2025-12-01 08:00:00"); // stamped before the window
    insert("INSIDE", "2026-01-04 08:00:00");
    struct Case {
        bool newOnly;
        std::int64_t newest;
        std::vector<std::string> rows;
    } const cases[] = {
        {true, 5, {"BEFORE", "INSIDE"}},
        {false, 5, {"S2", "S3", "BEFORE", "INSIDE"}},
        {true, 4, {"BEFORE"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(follow.passTerms(window, c.newest, c.newOnly)), c.rows) << c.newOnly << " " << c.newest;
    follow.passRead(5);
    insert("NEXT", "2025-12-02 08:00:00");
    EXPECT_EQ(read(follow.passTerms(window, 6, true)), (std::vector<std::string>{"NEXT"}));
    EXPECT_EQ(read(follow.passTerms(window, 6, false)), (std::vector<std::string>{"S2", "S3", "BEFORE", "INSIDE", "NEXT"}));
    follow.passDone(6);
    EXPECT_TRUE(read(follow.passTerms(window, 6, false)).empty());
}

} // namespace
