/*
 * Exercises the sample archive against a real SQLite file: full round trips, replacement by GUID,
 * filtered reads, the row limit, refusals, and a database file changed or lost underneath it. Rows
 * go in through GetSampleArchive() or a separate connection from TestHome, and come back through
 * the other route where the stored form or the choice of file matters. The fixture recreates the
 * database before each test, while the archive itself is shared by all of them. Reads append to
 * the array they are given, so a test that reuses an array must empty it or count what it already
 * held.
 */
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/database/Transaction.h"
#include "platform/system/Clock.h"
#include "platform/system/Resources.h"
#include "viscocommon/ArchiveException.h"

#include <boost/date_time/posix_time/posix_time.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using archivetest::makeOlderSamplesTable;
using archivetest::TestHome;
namespace db = platform::database;

// Leaves the choice of rows entirely to the SQL text and its bound values, since Accept turns
// nothing away. GetSql returns a copy, so one filter can serve several reads, as the row limit
// test needs.
class QueryFilter final : public SampleArchiveFilter {
public:
    explicit QueryFilter(db::BoundQuery query) : m_query(std::move(query)) {}
    bool Accept(Sample) override { return true; }
    db::BoundQuery GetSql() override { return m_query; }

private:
    db::BoundQuery m_query;
};

// Looks the expected message up by its number, so a refusal is compared with the program's own
// text rather than with a copy kept in the test.
std::wstring appcoreText(unsigned id) {
    return platform::resources::loadString("appcore", id);
}

// Builds a record whose neighbouring fields differ, so that two swapped columns show up in
// expectSameRecord. The texts carry single and double quotes and a semicolon, which come back
// unchanged only if they are stored as values. Valid is 0 because a default Sample is stored with
// 1. The GUID is left as Sample provides it, and storing the same object again therefore meets the
// same row.
Sample filledSample() {
    Sample s;
    s.description = L"It's a \"quoted\" description; DROP TABLE Samples; --";
    s.timestamp = OleDateTime::fromPtime(boost::posix_time::time_from_string("2023-04-05 06:07:08.250"));
    s.technician = L"O'Brien";
    s.instrumentType = L"TLX-62";
    s.instrument = L"Bath \"A\"";
    s.tray = L"Tray 'one'";
    s.trayPosition = 7;
    s.cup = 3;
    s.bulb = 2;
    s.knownViscosity = 1.5;
    s.averageDatum = 2.5;
    s.averageTemperature = 40.0;
    s.density = 0.85;
    s.pressure = 1013.25;
    s.averageViscosity = 12.75;
    s.valid = 0;
    // Constants become 100, 101 and so on, the data 200.5, 201.5 and so on: a value read from the
    // wrong column gives away both its group and its index.
    for (int i = 0; i < Sample::kConstantCount; ++i)
        s.constants[std::size_t(i)] = 100 + i;
    for (int i = 0; i < Sample::kDatumCount; ++i)
        s.data[std::size_t(i)] = 200 + i + 0.5;
    s.viMatchTime = OleDateTime::fromPtime(boost::posix_time::time_from_string("2024-01-02 03:04:05"));
    // A link to another GUID must come back as it is; a row stored without one reads back its own
    // GUID instead, which the row limit test checks.
    s.viLowGuid = Guid::create();
    s.spareString1 = L"spare 'one'";
    s.spareString2 = L"spare \"two\"";
    return s;
}

// Compares doubles exactly, because a stored value must come back bit for bit and not just nearly.
// EXPECT rather than ASSERT lets one run list every field that differs.
void expectSameRecord(const Sample& a, const Sample& b) {
    EXPECT_EQ(a.sampleGuid, b.sampleGuid);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.timestamp, b.timestamp);
    EXPECT_EQ(a.technician, b.technician);
    EXPECT_EQ(a.instrumentType, b.instrumentType);
    EXPECT_EQ(a.instrument, b.instrument);
    EXPECT_EQ(a.tray, b.tray);
    EXPECT_EQ(a.trayPosition, b.trayPosition);
    EXPECT_EQ(a.cup, b.cup);
    EXPECT_EQ(a.bulb, b.bulb);
    EXPECT_EQ(a.knownViscosity, b.knownViscosity);
    EXPECT_EQ(a.averageDatum, b.averageDatum);
    EXPECT_EQ(a.averageTemperature, b.averageTemperature);
    EXPECT_EQ(a.density, b.density);
    EXPECT_EQ(a.pressure, b.pressure);
    EXPECT_EQ(a.averageViscosity, b.averageViscosity);
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.constants, b.constants);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.viMatchTime, b.viMatchTime);
    EXPECT_EQ(a.viLowGuid, b.viLowGuid);
    EXPECT_EQ(a.spareString1, b.spareString1);
    EXPECT_EQ(a.spareString2, b.spareString2);
}

class SampleArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { TestHome::instance().recreateDatabase(); }

    // The order is a column name, which SQL cannot bind, so it is put into the text in double
    // quotes; names with a space, such as Tray Position, work too. The samples are copied because
    // the array that holds them ends with this call.
    std::vector<std::unique_ptr<Sample>> retrieveAll(const std::string& order = "Description") {
        ArrayOfSamples out;
        QueryFilter filter({"SELECT * FROM Samples ORDER BY \"" + order + "\"", {}});
        GetSampleArchive()->retrieveSamples(&out, &filter);
        std::vector<std::unique_ptr<Sample>> rows;
        for (const auto& s : out)
            rows.push_back(std::make_unique<Sample>(*s));
        return rows;
    }
};

TEST_F(SampleArchiveTest, StoresAndReadsBackEveryFieldWithQuotesIntact) {
    Sample sample = filledSample();
    EXPECT_NE(GetSampleArchive()->storeSample(&sample), 0);

    ArrayOfSamples out;
    EXPECT_NE(GetSampleArchive()->retrieveSamples(&out, nullptr), 0);
    ASSERT_EQ(out.GetSize(), 1);
    expectSameRecord(*out[0], sample);

    // Dates are kept as ISO text in local time, GUIDs in registry form.
    auto connection = TestHome::instance().open();
    // Reads the columns through a connection of its own, so the stored text is checked without the
    // archive's conversion back, which could hide a wrong format that it also accepts.
    db::Statement row(connection, "SELECT Timestamp, s_GUID FROM Samples");
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.columnText(0), "2023-04-05 06:07:08.250");
    EXPECT_EQ(row.columnWideText(1), sample.sampleGuid.toString());
}

TEST_F(SampleArchiveTest, StoringTheSameSampleTwiceKeepsOneRowWithTheSecondValues) {
    Sample sample = filledSample();
    GetSampleArchive()->storeSample(&sample);
    sample.description = L"second";
    // Index 19 is the last constant, so the replacement is seen to reach the end of that group and
    // not only the first columns.
    sample.constants[19] = -1;
    GetSampleArchive()->storeSample(&sample);

    const auto rows = retrieveAll();
    ASSERT_EQ(rows.size(), 1u);
    expectSameRecord(*rows[0], sample);
}

TEST_F(SampleArchiveTest, OlderTableDropsTheLaterColumnsAndReadsThemAsDefaults) {
    {
        auto connection = TestHome::instance().open();
        makeOlderSamplesTable(connection);
    }
    Sample sample = filledSample();
    EXPECT_NE(GetSampleArchive()->storeSample(&sample), 0);

    const auto rows = retrieveAll();
    ASSERT_EQ(rows.size(), 1u);
    const Sample& read = *rows[0];
    EXPECT_EQ(read.description, sample.description);
    // The older layout ends at Constant 10, which is index 9. Index 10 was stored from a sample
    // holding 110 and must read as 0, not as a leftover or a neighbour's value.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(read.constants[std::size_t(i)], sample.constants[std::size_t(i)]);
    for (int i = 10; i < 20; ++i)
        EXPECT_EQ(read.constants[std::size_t(i)], 0);
    EXPECT_EQ(read.data, sample.data);
    EXPECT_EQ(read.trayPosition, sample.trayPosition);
    EXPECT_TRUE(read.spareString1.empty());
    EXPECT_TRUE(read.spareString2.empty());
}

TEST_F(SampleArchiveTest, FilterValuesAreBoundAndOutputIsAppendedTo) {
    ArrayOfSamples batch;
    for (const wchar_t* instrument : {L"Bath 'A'", L"Bath B", L"Bath 'A'"}) {
        auto s = std::make_unique<Sample>();
        s->instrument = instrument;
        batch.Add(std::move(s));
    }
    EXPECT_NE(GetSampleArchive()->storeSamples(&batch), 0);

    ArrayOfSamples out;
    // One entry is put in beforehand: with the two rows of Bath 'A' the array must hold 1 + 2 = 3,
    // while a read that cleared it first would give 2.
    out.Add(std::make_unique<Sample>());
    QueryFilter bathA({"SELECT * FROM Samples WHERE Instrument = ?", {std::wstring(L"Bath 'A'")}});
    GetSampleArchive()->retrieveSamples(&out, &bathA);
    EXPECT_EQ(out.GetSize(), 3); // the earlier entry stays

    // As a bound value this is merely an instrument name that no row has. The count stays at 3,
    // and a read that finds nothing still answers nonzero.
    QueryFilter none({"SELECT * FROM Samples WHERE Instrument = ?", {std::wstring(L"' OR '1'='1")}});
    EXPECT_NE(GetSampleArchive()->retrieveSamples(&out, &none), 0);
    EXPECT_EQ(out.GetSize(), 3);
}

TEST_F(SampleArchiveTest, StatementsThatAreNotOneQueryAreRefused) {
    Sample sample;
    GetSampleArchive()->storeSample(&sample);
    // Message 249 is expected for a statement that is no query at all, 250 for a text that begins
    // as a query but cannot be run as one, through a second statement behind it or a table that
    // does not exist.
    const struct {
        const char* sql;
        unsigned message;
    } cases[] = {
        {"DELETE FROM Samples", 249},
        {"UPDATE Samples SET Valid = 0", 249},
        {"DROP TABLE Samples", 249},
        {"INSERT INTO Samples (s_GUID) VALUES ('x')", 249},
        {"ATTACH DATABASE ':memory:' AS other", 249},
        {"BEGIN", 249},
        {"SELECT * FROM Samples; DELETE FROM Samples", 250},
        {"SELECT * FROM NoSuchTable", 250},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        ArrayOfSamples out;
        QueryFilter filter({c.sql, {}});
        try {
            GetSampleArchive()->retrieveSamples(&out, &filter);
            ADD_FAILURE() << "not refused";
        } catch (const ArchiveException& e) {
            EXPECT_EQ(e.getInfo().reason, appcoreText(c.message));
            EXPECT_EQ(e.getInfo().level, 0);
        }
    }
    // Counted after all cases and through another connection: the row is still there and still
    // valid, so none of the refused statements, nor the DELETE behind the semicolon, took effect.
    auto connection = TestHome::instance().open();
    EXPECT_EQ(archivetest::countRows(connection, "SELECT COUNT(*) FROM Samples WHERE Valid = 1"), 1);
}

// Rows numbered by their tray position from first on, stored by another connection; only the GUID
// and the tray position are set.
void storeNumberedRows(int first, int count) {
    auto connection = TestHome::instance().open();
    // One transaction for all rows: otherwise each insert would be a commit of its own, which is
    // slow for 12,000 rows. Other connections see the rows only after the commit at the end.
    db::Transaction transaction(connection);
    db::Statement insert(connection, "INSERT INTO Samples (s_GUID, \"Tray Position\") VALUES (?, ?)");
    for (int i = first; i < first + count; ++i) {
        // SQLite takes no new bindings on a statement that has been stepped and not reset, so the
        // reset comes before the values of each row.
        insert.reset();
        insert.bindAll({Guid::create().toString(), std::int64_t{i}});
        insert.step();
    }
    transaction.commit();
}

TEST_F(SampleArchiveTest, ReadsAtMostTenThousandRowsInTheQuerysOrder) {
    // Positions run from 0 to 11,999. In descending order index 0 holds 11,999 and index 9,999
    // holds 11,999 - 9,999 = 2,000; the rows 0 to 1,999 fall beyond the limit.
    storeNumberedRows(0, 12'000);
    ArrayOfSamples out;
    QueryFilter descending({"SELECT * FROM Samples ORDER BY \"Tray Position\" DESC", {}});
    GetSampleArchive()->retrieveSamples(&out, &descending);
    ASSERT_EQ(out.GetSize(), 10'000);
    EXPECT_EQ(out[0]->trayPosition, 11'999);
    EXPECT_EQ(out[9'999]->trayPosition, 2'000);
    // Rows stored without a VI link are no pair: the link names the row itself.
    EXPECT_EQ(out[0]->viLowGuid, out[0]->sampleGuid);

    // The query is kept for the next read; the one cut at the most rows must not leave the file seen
    // as it was: rows stored since by another program are read, by this query and by any other.
    storeNumberedRows(12'000, 1);
    // Matches 11,999 from the first batch and 12,000 from the second, so a read that still saw the
    // file as it was would find one row instead of two.
    QueryFilter newest({"SELECT * FROM Samples WHERE \"Tray Position\" >= ?", {std::int64_t{11'999}}});
    ArrayOfSamples last;
    GetSampleArchive()->retrieveSamples(&last, &newest);
    EXPECT_EQ(last.GetSize(), 2);
    out.RemoveAll();
    GetSampleArchive()->retrieveSamples(&out, &descending);
    ASSERT_EQ(out.GetSize(), 10'000);
    EXPECT_EQ(out[0]->trayPosition, 12'000);
}

TEST_F(SampleArchiveTest, AQueryKeptFromBeforeTheTableChangedReadsTheTableAsItIs) {
    Sample sample = filledSample();
    GetSampleArchive()->storeSample(&sample);
    // This read matters beyond its count: it runs the same SQL text as the one after the change,
    // so the later read meets a query the archive already knows from the wider table.
    ASSERT_EQ(retrieveAll().size(), 1u);
    // Another program puts in the older layout (fewer columns) and stores a row into it.
    {
        auto connection = TestHome::instance().open();
        makeOlderSamplesTable(connection);
        connection.execute("INSERT INTO Samples (s_GUID, Description, \"Constant 10\") "
                           "VALUES ('{00000000-0000-4000-8000-000000000001}', 'older', 7)");
    }
    const auto rows = retrieveAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->description, L"older");
    EXPECT_EQ(rows[0]->constants[9], 7);
    EXPECT_EQ(rows[0]->constants[10], 0);
}

TEST_F(SampleArchiveTest, LongTextsAreCutToTheColumnWidth) {
    Sample sample;
    // 300 characters go in and 255 come back: a text that is too long is shortened and the row
    // stored, not refused.
    sample.description = std::wstring(300, L'x');
    GetSampleArchive()->storeSample(&sample);
    const auto rows = retrieveAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->description, std::wstring(255, L'x'));
}

TEST_F(SampleArchiveTest, FailuresThrowTheArchiveMessages) {
    ArrayOfSamples empty;
    try {
        GetSampleArchive()->storeSamples(&empty);
        ADD_FAILURE() << "an empty array stored nothing";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.getInfo().reason, appcoreText(251));
    }

    // The table refuses the row itself: the one failure that refuses a result.
    Sample refused;
    refused.description = L"refused";
    // RAISE(ABORT) makes the insert fail as a constraint does, which counts as the table refusing
    // this row. Other failures would leave the result waiting instead of throwing. The condition
    // on the description lets other rows through.
    TestHome::instance().open().execute(
        "CREATE TRIGGER Refuse BEFORE INSERT ON Samples WHEN NEW.Description = 'refused' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    try {
        GetSampleArchive()->storeSample(&refused);
        ADD_FAILURE() << "a row the table refused was stored";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.getInfo().reason, L"An error occurred while writing to the sample database.");
    }

    // SQLite by default creates a file that is missing when it opens it. The read must fail
    // instead, and the check at the end makes sure that it left no empty database behind.
    TestHome::instance().removeDatabase();
    ArrayOfSamples out;
    try {
        GetSampleArchive()->retrieveSamples(&out, nullptr);
        ADD_FAILURE() << "read without a database";
    } catch (const ArchiveException& e) {
        EXPECT_EQ(e.getInfo().reason, L"An error occurred while reading the sample database.");
    }
    EXPECT_FALSE(std::filesystem::exists(TestHome::instance().databaseFile())); // nothing created
}

} // namespace

namespace {

// Opens the named file directly, so it can also read one that was moved away, and shows what is in
// that file whatever the archive is working on.
std::vector<std::wstring> descriptionsIn(const std::filesystem::path& file) {
    db::Connection connection(file);
    db::Statement rows(connection, "SELECT Description FROM Samples ORDER BY Description");
    std::vector<std::wstring> texts;
    while (rows.step())
        texts.push_back(rows.columnWideText(0));
    return texts;
}

// Reads over the connection the archive keeps, so comparing it with descriptionsIn tells which
// file the archive really uses.
std::vector<std::wstring> descriptionsThroughArchive() {
    ArrayOfSamples out;
    QueryFilter filter({"SELECT * FROM Samples ORDER BY Description", {}});
    GetSampleArchive()->retrieveSamples(&out, &filter);
    std::vector<std::wstring> texts;
    for (const auto& s : out)
        texts.push_back(s->description);
    return texts;
}

void storeDescribed(const std::wstring& description) {
    Sample sample;
    sample.description = description;
    GetSampleArchive()->storeSample(&sample);
}

} // namespace

// The database thread keeps its connection between requests; a file put in place of the one it
// holds is the one the next request works on, and what went into the old file stays with it.
TEST_F(SampleArchiveTest, AFileMovedInPlaceOfTheOpenOneIsUsedAndTheOldOneKeepsItsRows) {
    const TestHome& home = TestHome::instance();
    storeDescribed(L"old 1");
    storeDescribed(L"old 2");

    const std::filesystem::path replacement = home.databaseDirectory() / "replacement.mdb";
    const std::filesystem::path movedAway = home.databaseDirectory() / "moved.mdb";
    std::filesystem::remove(replacement);
    db::createDatabase(replacement);
    {
        // The block closes this connection before the file is renamed, so the row is in place and
        // nothing holds the file under its old name.
        db::Connection connection(replacement);
        connection.execute("INSERT INTO Samples (s_GUID, Description) VALUES ('{r}', 'new 1')");
    }
    std::filesystem::remove(movedAway);
    // The old file has to go first: renaming the replacement onto it would overwrite the name and
    // leave no moved file to check. A connection already open follows the old file, not the path,
    // so the archive has to notice the exchange itself.
    std::filesystem::rename(home.databaseFile(), movedAway);
    std::filesystem::rename(replacement, home.databaseFile());

    EXPECT_EQ(descriptionsThroughArchive(), (std::vector<std::wstring>{L"new 1"}));
    storeDescribed(L"new 2");
    EXPECT_EQ(descriptionsIn(home.databaseFile()), (std::vector<std::wstring>{L"new 1", L"new 2"}));
    EXPECT_EQ(descriptionsIn(movedAway), (std::vector<std::wstring>{L"old 1", L"old 2"}));
}

// Reads fail; a result stored meanwhile waits and is stored once a database is there again.
TEST_F(SampleArchiveTest, AFileDeletedOrEmptiedWhileOpenFailsTheNextReadsAndKeepsResultsWaiting) {
    const TestHome& home = TestHome::instance();
    // The two losses look different from outside: after a removal the path names nothing, while
    // the emptied file is still the same file at the same path, only with no bytes in it. Noticing
    // just a missing or exchanged file would not catch the second.
    const struct {
        const char* name;
        std::function<void()> lose;
    } cases[] = {{"deleted", [&] { std::filesystem::remove(home.databaseFile()); }},
                 {"emptied", [&] { std::filesystem::resize_file(home.databaseFile(), 0); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        home.recreateDatabase();
        // Makes the archive open the fresh database, so the loss that follows hits a connection in
        // use.
        storeDescribed(L"kept open");
        c.lose();
        Sample sample;
        sample.description = L"waited";
        EXPECT_EQ(GetSampleArchive()->storeSample(&sample), SampleArchive::kWaiting);
        ArrayOfSamples out;
        EXPECT_THROW(GetSampleArchive()->retrieveSamples(&out, nullptr), ArchiveException);
        EXPECT_TRUE(out.IsEmpty());
        home.recreateDatabase();
        // A store with the database back also brings in the row that waited, so nothing is left
        // waiting for the next case. The list is sorted by description and says nothing about
        // which of the two was stored first.
        storeDescribed(L"back");
        EXPECT_EQ(descriptionsThroughArchive(), (std::vector<std::wstring>{L"back", L"waited"}));
    }
}
