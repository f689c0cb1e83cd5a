#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <utility>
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

    // The descriptions of the rows the spans read, in the order they were stored.
    std::vector<std::string> read(const std::vector<RowSpan>& spans);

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

// The archive over the fixture's file, as another program may change it while a report reads page
// after page: once a request has read a row named in deletions, it deletes that row. It keeps the
// statements it was given.
class DeletingArchive : public SampleArchive {
public:
    explicit DeletingArchive(db::Connection& connection) : m_connection(connection) {}
    int retrieveSamples(ArrayOfSamples* out, SampleArchiveFilter* filter) override {
        statements.push_back(filter->GetSql());
        db::Statement select(m_connection, statements.back());
        const auto description = select.findColumn("Description");
        const auto timestamp = select.findColumn("Timestamp");
        std::vector<std::wstring> read;
        while (select.step()) {
            auto sample = std::make_unique<Sample>();
            if (description)
                sample->description = select.columnWideText(*description);
            if (timestamp)
                sample->timestamp =
                    OleDateTime::fromPtime(boost::posix_time::time_from_string(select.columnText(*timestamp)));
            sample->storedRow = select.columnInt64("rowid");
            read.push_back(sample->description);
            out->Add(std::move(sample));
        }
        for (const std::wstring& row : read) {
            if (!deletions.count(row))
                continue;
            db::Statement remove(m_connection, "DELETE FROM Samples WHERE Description = ?");
            remove.bindAll({row});
            remove.step();
        }
        return 1;
    }
    int storeSample(Sample*) override { return 0; }
    int storeSamples(ArrayOfSamples*) override { return 0; }

    std::set<std::wstring> deletions;
    std::vector<db::BoundQuery> statements;

private:
    db::Connection& m_connection;
};

std::vector<std::wstring> descriptions(const ArrayOfSamples& rows) {
    std::vector<std::wstring> found;
    for (const auto& row : rows)
        found.push_back(row->description);
    return found;
}

// The statement of a read of the fixture's rows: the terms, no further conditions.
db::BoundQuery allRows(const db::BoundQuery& terms) {
    return {kSampleRowsSelect + terms.sql, terms.values};
}

std::vector<std::string> SampleFiltersTest::read(const std::vector<RowSpan>& spans) {
    DeletingArchive archive(*m_connection);
    ArrayOfSamples rows;
    RetrieveSamples(archive, spans, allRows, rows);
    std::vector<std::pair<std::int64_t, std::string>> stored;
    for (const auto& row : rows)
        stored.emplace_back(row->storedRow, std::string(row->description.begin(), row->description.end()));
    std::sort(stored.begin(), stored.end());
    std::vector<std::string> found;
    for (const auto& entry : stored)
        found.push_back(entry.second);
    return found;
}

// Rows deleted while a window is read page after page make no other row be skipped, whether the
// read walks the time index or the rowids, and the rows come in time order whatever the order they
// were stored in. A deleted row the time walk was to go on after is replaced by the last row read
// that is still stored, or by the window's start when none is.
TEST_F(SampleFiltersTest, PagesReadWhileRowsAreDeletedSkipNoRow) {
    const StoredTimeWindow window = TimeWindowOf(L"01/01/2026 00:00:00", L"01/31/2026 00:00:00");
    const std::vector<std::wstring> all{L"S0", L"S1", L"S2", L"S3"};
    const std::set<std::wstring> cases[] = {{}, {L"S1"}, {L"S0", L"S1", L"S2"}, {L"S0", L"S1", L"S2", L"S3"}};
    for (const std::set<std::wstring>& deleted : cases) {
        SCOPED_TRACE(deleted.size());
        for (const bool byTime : {true, false}) {
            SCOPED_TRACE(byTime);
            TearDown();
            SetUp();
            insert("S0", "2026-01-01 08:00:00"); // stored last, stamped first
            DeletingArchive archive(*m_connection);
            EXPECT_EQ(NewestStoredSample(archive), 4);
            archive.deletions = deleted; // each just after the page that read it
            ArrayOfSamples rows;
            if (byTime)
                RetrieveSamples(archive, {RowSpan::Window(window)}, allRows, rows, 1);
            else
                RetrieveAllSamples(archive, allRows(WindowTerms(window)), rows, 1);
            EXPECT_EQ(descriptions(rows), all);
        }
    }
}

// The statements that read a window walk the time index in its own order, whatever lists and
// conditions the plug-in adds and whichever page they read; the rows stored after a rowid are read
// by rowid. Neither scans the table nor sorts what it reads.
TEST_F(SampleFiltersTest, WindowsAreReadThroughTheTimeIndexAndRowsStoredSinceByRowid) {
    const StoredTimeWindow window = TimeWindowOf(L"01/01/2026 00:00:00", L"01/31/2026 00:00:00");
    const auto plan = [&](const db::BoundQuery& query) {
        db::Statement explain(*m_connection, db::BoundQuery{"EXPLAIN QUERY PLAN " + query.sql, query.values});
        std::string steps;
        while (explain.step())
            steps += explain.columnText("detail") + "\n";
        return steps;
    };
    struct Case {
        const char* what;
        std::vector<RowSpan> spans;
        std::string conditions;
        std::wstring instruments;
        const char* search;
    } const cases[] = {
        {"fixed window",
         {RowSpan::Window(window)},
         "",
         L"",
         "USING INDEX SamplesByTimestamp (Timestamp>? AND Timestamp<?)"},
        {"fixed window, lists",
         {RowSpan::Window(window)},
         " AND Tray <> ''",
         L"'TLX*', 'Mini?X'",
         "USING INDEX SamplesByTimestamp (Timestamp>? AND Timestamp<?)"},
        {"a pass's window",
         {RowSpan::Window(window, 3)},
         " AND Tray <> ''",
         L"TLX62-A",
         "USING INDEX SamplesByTimestamp (Timestamp>? AND Timestamp<?)"},
        {"rows stored since",
         {RowSpan::Stored(0, 3)},
         " AND Tray <> ''",
         L"TLX62-A",
         "USING INTEGER PRIMARY KEY (rowid>? AND rowid<?)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeletingArchive archive(*m_connection);
        ArrayOfSamples rows;
        // Pages of one row: the first page and the pages after a row.
        RetrieveSamples(
            archive, c.spans,
            [&](const db::BoundQuery& terms) {
                db::BoundQuery query = allRows(terms);
                query.sql += c.conditions;
                AppendCondition(query, BuildLikeTerms("Instrument", c.instruments));
                return query;
            },
            rows, 1);
        ASSERT_GE(archive.statements.size(), 2u);
        for (const db::BoundQuery& statement : archive.statements) {
            if (statement.sql.rfind(kSampleRowsSelect, 0) != 0)
                continue; // whether a row is still stored, by its rowid
            const std::string steps = plan(statement);
            EXPECT_NE(steps.find(std::string("SEARCH Samples ") + c.search), std::string::npos) << steps;
            EXPECT_EQ(steps.find("SCAN"), std::string::npos) << steps;
            EXPECT_EQ(steps.find("TEMP B-TREE"), std::string::npos) << steps;
        }
    }
}

// Once a pass has read the window, the next passes read the rows stored since, whatever their time
// stamps (a row stored late, or in the repeated hour after the autumn clock change), and each pass
// stops at the newest row stored when it began.
TEST_F(SampleFiltersTest, AFollowedWindowTakesTheRowsStoredSinceItsLastPass) {
    const StoredTimeWindow window = TimeWindowOf(L"01/02/2026 10:30:00", L"01/31/2026 00:00:00");
    StoredRowFollow follow;
    EXPECT_FALSE(follow.following());
    EXPECT_EQ(read(follow.passReads(window, 3)), (std::vector<std::string>{"S2", "S3"}));
    insert("LATE", "2026-01-03 08:59:59"); // stamped before S3, the last row shown
    EXPECT_EQ(read(follow.passReads(window, 3)), (std::vector<std::string>{"S2", "S3"}));
    follow.passDone(3);
    EXPECT_TRUE(follow.following());
    insert("REPEATED", "2026-01-03 08:30:00");
    // Stored after the pass began: left to the next one.
    EXPECT_EQ(read(follow.passReads(window, 4)), (std::vector<std::string>{"LATE"}));
    follow.passDone(4);
    EXPECT_EQ(read(follow.passReads(window, 5)), (std::vector<std::string>{"REPEATED"}));
    follow.restart();
    EXPECT_EQ(read(follow.passReads(window, 5)), (std::vector<std::string>{"S2", "S3", "LATE", "REPEATED"}));
}

// Passes that follow their reads: one that reads only new rows takes those stored since the last read;
// one that reads again before a pass was done takes the window's rows up to the first read, in the
// window of that read, and every row stored after it, whatever its time stamp.
TEST_F(SampleFiltersTest, ReadsOfAWindowNotDoneYetTakeEveryRowStoredAfterTheFirst) {
    const StoredTimeWindow window = TimeWindowOf(L"01/02/2026 10:30:00", L"01/31/2026 00:00:00");
    StoredRowFollow follow;
    EXPECT_EQ(read(follow.passReads(window, 3, true)), (std::vector<std::string>{"S2", "S3"}))
        << "nothing read yet";
    follow.passRead(3, window);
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
        EXPECT_EQ(read(follow.passReads(window, c.newest, c.newOnly)), c.rows)
            << c.newOnly << " " << c.newest;
    // A window changed since the first read: of the rows stored up to it, those of the first window.
    const StoredTimeWindow wider = TimeWindowOf(L"01/01/2026 00:00:00", L"01/31/2026 00:00:00");
    EXPECT_EQ(read(follow.passReads(wider, 5, false)),
              (std::vector<std::string>{"S2", "S3", "BEFORE", "INSIDE"}));
    follow.passRead(5, wider);
    insert("NEXT", "2025-12-02 08:00:00");
    EXPECT_EQ(read(follow.passReads(window, 6, true)), (std::vector<std::string>{"NEXT"}));
    EXPECT_EQ(read(follow.passReads(window, 6, false)),
              (std::vector<std::string>{"S2", "S3", "BEFORE", "INSIDE", "NEXT"}));
    follow.passDone(6);
    EXPECT_TRUE(read(follow.passReads(window, 6, false)).empty());
}

} // namespace
