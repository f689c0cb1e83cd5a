#include "platform/database/Schema.h"

#include "ScratchDirectory.h"
#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Statement.h"
#include "platform/system/tests/SmallDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/mount.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

using namespace platform::database;

namespace {

struct ColumnInfo {
    std::string name;
    std::string type;
    bool primaryKey;
};

std::vector<ColumnInfo> tableInfo(Connection& connection, const std::string& table) {
    Statement statement(connection, "SELECT name, type, pk FROM pragma_table_info(?)");
    statement.bindText(1, table);
    std::vector<ColumnInfo> columns;
    while (statement.step())
        columns.push_back({statement.columnText(0), statement.columnText(1), statement.columnInt64(2) != 0});
    return columns;
}

// Gives the first column of the first row, or -1 when the query returns no row, which cannot be
// mistaken for a count. The column must hold an integer, as the typed read refuses other types.
std::int64_t countOf(Connection& connection, const std::string& sql) {
    Statement statement(connection, sql);
    return statement.step() ? statement.columnInt64(0) : -1;
}

std::vector<std::string> names(const std::vector<ColumnInfo>& columns) {
    std::vector<std::string> result;
    for (const auto& column : columns)
        result.push_back(column.name);
    return result;
}

// The expected column order of Samples, which the test compares position by position. Constants
// come in two runs, 1 to 10 before the Datum columns and 11 to 20 near the end, so the loops
// cannot be merged without changing the order.
std::vector<std::string> samplesColumns() {
    std::vector<std::string> columns = {"Description",
                                        "Average Viscosity",
                                        "Average Datum",
                                        "Timestamp",
                                        "Valid",
                                        "Tray",
                                        "Cup",
                                        "Bulb",
                                        "Known Viscosity",
                                        "Technician",
                                        "Instrument Type",
                                        "Instrument",
                                        "Average Temperature",
                                        "Density",
                                        "Pressure"};
    for (int i = 1; i <= 10; ++i)
        columns.push_back("Constant " + std::to_string(i));
    for (int i = 1; i <= 20; ++i)
        columns.push_back("Datum " + std::to_string(i));
    for (const char* name : {"s_GUID", "VI Match Time", "VI Low GUID", "Tray Position"})
        columns.push_back(name);
    for (int i = 11; i <= 20; ++i)
        columns.push_back("Constant " + std::to_string(i));
    columns.push_back("Spare String 1");
    columns.push_back("Spare String 2");
    return columns;
}

// The member order matters: m_file is built from m_directory, and destruction runs backwards, so
// the connection closes before the directory is removed. The connection is optional because it can
// be opened once SetUp has created the file, not when the fixture is constructed.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        createDatabase(m_file);
        m_connection.emplace(m_file);
    }

    ScratchDirectory m_directory;
    std::filesystem::path m_file = m_directory / "samples.mdb";
    std::optional<Connection> m_connection;
};

} // namespace

TEST_F(SchemaTest, CreatesExactlyTheFourTablesTheLogOfTheLinksTheFreedRowidsAndTheWaitingLinesStored) {
    Statement statement(*m_connection, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
    std::vector<std::string> tables;
    while (statement.step())
        tables.push_back(statement.columnText(0));
    // The sqlite_sequence table is SQLite's own, made as soon as a schema holds an AUTOINCREMENT
    // table. It sorts last because the default comparison is by bytes, which puts capitals before
    // small letters.
    EXPECT_EQ(tables, (std::vector<std::string>{"Errors", "Freed Rowids", "Samples", "State", "Users",
                                                "VI Links", "Waiting Lines Stored", "sqlite_sequence"}));
}

TEST_F(SchemaTest, TablesHaveTheirColumnsInOrder) {
    const auto samples = samplesColumns();
    // Checks the helper's own list before it serves as the measure: 15 + 10 + 20 + 4 + 10 + 2 =
    // 61.
    ASSERT_EQ(samples.size(), 61u);
    EXPECT_EQ(names(tableInfo(*m_connection, "Samples")), samples);
    EXPECT_EQ(names(tableInfo(*m_connection, "Errors")),
              (std::vector<std::string>{"Timestamp", "Reason", "Level", "Tray", "Sample", "InstrumentType",
                                        "Instrument", "SampleID", "Technician", "Bulb", "TubeID"}));
    EXPECT_EQ(names(tableInfo(*m_connection, "State")), (std::vector<std::string>{"ID", "Type", "State"}));
    EXPECT_EQ(names(tableInfo(*m_connection, "Users")),
              (std::vector<std::string>{"Name", "Password", "Level"}));
}

TEST_F(SchemaTest, ColumnTypesFollowTheirKind) {
    struct Case {
        const char* table;
        const char* column;
        const char* type;
        bool primaryKey;
    };
    // A sample of columns rather than the full set: at least one of each declared type, both text
    // keys, and columns from the start and the end of Samples.
    const Case cases[] = {
        {"Samples", "Description", "TEXT", false}, {"Samples", "Average Viscosity", "REAL", false},
        {"Samples", "Timestamp", "TEXT", false},   {"Samples", "Valid", "INTEGER", false},
        {"Samples", "Constant 20", "REAL", false}, {"Samples", "s_GUID", "TEXT", true},
        {"Samples", "VI Low GUID", "TEXT", false}, {"Samples", "Tray Position", "INTEGER", false},
        {"Errors", "Timestamp", "TEXT", false},    {"Errors", "Level", "INTEGER", false},
        {"Errors", "TubeID", "TEXT", false},       {"State", "ID", "TEXT", true},
        {"State", "State", "TEXT", false},         {"Users", "Level", "INTEGER", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + "." + c.column);
        // Without this flag a column that is missing or spelled differently would match nothing in
        // the loop, and the case would pass without a single comparison.
        bool found = false;
        for (const auto& column : tableInfo(*m_connection, c.table)) {
            if (column.name != c.column)
                continue;
            found = true;
            EXPECT_EQ(column.type, c.type);
            EXPECT_EQ(column.primaryKey, c.primaryKey);
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(SchemaTest, ErrorsTimestampIsFilledOnInsertAsLocalIsoTime) {
    // Timestamp is left out of the column list, so whatever the row holds there was filled in by
    // the schema.
    Statement insert(*m_connection, "INSERT INTO Errors (Reason, Level) VALUES (?, ?)");
    insert.bindText(1, "Bath temperature out of range");
    insert.bindInt64(2, 2);
    insert.step();

    Statement select(*m_connection, "SELECT Timestamp FROM Errors");
    ASSERT_TRUE(select.step());
    // regex_match has to cover the whole text, so a T between date and time, fractions of a second
    // or a zone suffix would fail. The form is 19 characters long, as in 2012-03-05 14:07:09.
    EXPECT_TRUE(std::regex_match(select.columnText(0), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << select.columnText(0);
}

TEST_F(SchemaTest, KeysRefuseASecondRowWithTheSameIdentifier) {
    // Record IDs and GUIDs match without regard to letter case: stored records rely on it.
    struct Case {
        const char* sql;
        const char* first;
        const char* second;
    };
    // The two identifiers of a case differ in letter case alone, so under SQLite's default byte
    // comparison both rows would be accepted.
    const Case cases[] = {
        {"INSERT INTO Samples (s_GUID) VALUES (?)", "{0A1B2C3D-0000-0000-0000-00000000000F}",
         "{0a1b2c3d-0000-0000-0000-00000000000f}"},
        {"INSERT INTO State (ID, Type, State) VALUES (?, 'T', 'x')", "Method.T", "method.t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement insert(*m_connection, c.sql);
        insert.bindText(1, c.first);
        insert.step();
        // SQLite refuses to bind to a statement that has been stepped and not reset, so the reset
        // has to come before the second bind.
        insert.reset();
        insert.bindText(1, c.second);
        try {
            insert.step();
            ADD_FAILURE() << "second row accepted";
        } catch (const DatabaseError& error) {
            // The primary code is compared because SQLite's extended code tells kinds of
            // constraint apart: a primary key violation is 1555, whose low byte is 19,
            // SQLITE_CONSTRAINT.
            EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
        }
    }
}

TEST_F(SchemaTest, UserNamesMatchWithoutRegardToCase) {
    m_connection->execute("INSERT INTO Users (Name, Password, Level) VALUES ('Ivanova', 'x', 50)");
    // The query names no collation, so the match between IVANOVA and Ivanova has to come from the
    // way the schema declares the column.
    Statement find(*m_connection, "SELECT Level FROM Users WHERE Name = ?");
    find.bindText(1, "IVANOVA");
    ASSERT_TRUE(find.step());
    EXPECT_EQ(find.columnInt64(0), 50);
}

TEST(Schema, BuiltInTextIsTheSchemaFile) {
    // Binary mode keeps line ends as they are, so the comparison is byte for byte. An edit to
    // schema.sql that does not reach the built-in text fails here.
    std::ifstream in(std::filesystem::path(PLATFORM_DATABASE_SOURCE_DIR) / "schema.sql", std::ios::binary);
    ASSERT_TRUE(in);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(schemaSql(), file);
}

TEST(Schema, ApplySchemaFileCreatesTheTables) {
    ScratchDirectory directory;
    Connection connection(directory / "other.mdb", Connection::OpenMode::ReadWriteCreate);
    applySchemaFile(connection, std::filesystem::path(PLATFORM_DATABASE_SOURCE_DIR) / "schema.sql");
    EXPECT_EQ(tableInfo(connection, "Samples").size(), 61u);
}

TEST(Schema, FailingSchemaLeavesNoTable) {
    ScratchDirectory directory;
    Connection connection(directory / "other.mdb", Connection::OpenMode::ReadWriteCreate);
    // The first CREATE TABLE succeeds and the second fails on the duplicate name. Table A can be
    // absent afterwards only if the whole text is undone together.
    EXPECT_THROW(applySchema(connection, "CREATE TABLE A (x); CREATE TABLE A (y);"), DatabaseError);
    EXPECT_TRUE(tableInfo(connection, "A").empty());
}

namespace {

// Index name and its columns in order, of every index of a table made by a CREATE INDEX.
std::vector<std::string> indexesOf(Connection& connection, const std::string& table) {
    std::vector<std::string> found;
    // SQLite makes indexes of its own for keys such as the text key s_GUID, and their sql column
    // is null; the filter leaves them out of the comparison.
    Statement list(connection, "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ? "
                               "AND sql IS NOT NULL ORDER BY name");
    list.bindText(1, table);
    while (list.step()) {
        std::string entry = list.columnText(0) + ":";
        // seqno is the column's place in the index key, and the order matters: Instrument before
        // Timestamp serves a filter on the instrument with a range of times, while the reverse
        // would not serve it as well. An entry reads "SamplesByInstrument: Instrument Timestamp".
        Statement columns(connection, "SELECT name FROM pragma_index_info(?) ORDER BY seqno");
        columns.bindText(1, list.columnText(0));
        while (columns.step())
            entry += " " + columns.columnText(0);
        found.push_back(entry);
    }
    return found;
}

} // namespace

TEST(Schema, UpgradeGivesAnOlderFileTheFilterIndexesOnceAndKeepsItsRows) {
    // Listed in the order indexesOf returns them, sorted by index name, since the vectors are
    // compared element by element.
    const std::vector<std::string> expected = {"SamplesByInstrument: Instrument Timestamp",
                                               "SamplesByTimestamp: Timestamp", "SamplesByVILowGuid: VI Low GUID",
                                               "SamplesByVIMatchTime: VI Match Time"};
    ScratchDirectory directory;
    // A file as earlier releases made it: the tables without the indexes.
    Connection connection(directory / "older.mdb", Connection::OpenMode::ReadWriteCreate);
    std::string tablesOnly(schemaSql());
    // An index or table statement here ends at its first semicolon, so [^;]*; takes exactly one
    // statement, across line breaks too.
    tablesOnly = std::regex_replace(tablesOnly, std::regex("CREATE INDEX[^;]*;"), "");
    tablesOnly = std::regex_replace(tablesOnly, std::regex("CREATE TABLE IF NOT EXISTS \"VI Links\"[^;]*;"), "");
    tablesOnly = std::regex_replace(
        tablesOnly, std::regex("CREATE TABLE IF NOT EXISTS \"Waiting Lines Stored\"[^;]*;"), "");
    // A trigger's body has semicolons of its own, so this pattern runs to END; at the start of a
    // line instead. [^] matches line breaks as well, and the lazy *? stops at the nearest END;, so
    // one match does not swallow the statements between two triggers.
    tablesOnly = std::regex_replace(tablesOnly, std::regex("CREATE TRIGGER[^]*?\nEND;"), "");
    applySchema(connection, tablesOnly);
    connection.execute("INSERT INTO Samples (s_GUID, Instrument, Timestamp) VALUES ('{a}', 'S1', '2012-03-05 14:07:09')");
    // These four show that the patterns really cut something out. If schema.sql were reworded so
    // that one no longer matched, the file would already be up to date and the checks of the
    // upgrade would prove nothing.
    ASSERT_TRUE(indexesOf(connection, "Samples").empty());
    ASSERT_TRUE(indexesOf(connection, "Errors").empty());
    ASSERT_TRUE(tableInfo(connection, "VI Links").empty());
    ASSERT_TRUE(tableInfo(connection, "Waiting Lines Stored").empty());

    // The second run starts from the result of the first: it must neither fail on what already
    // exists nor add anything twice.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        upgradeSchema(connection);
        EXPECT_EQ(indexesOf(connection, "Samples"), expected);
        EXPECT_EQ(indexesOf(connection, "Errors"), std::vector<std::string>{"ErrorsByTimestamp: Timestamp"});
    }
    // The record of the waiting lines stored, empty.
    EXPECT_EQ(names(tableInfo(connection, "Waiting Lines Stored")),
              (std::vector<std::string>{"Line", "File"}));
    EXPECT_EQ(countOf(connection, "SELECT count(*) FROM \"Waiting Lines Stored\""), 0);
    // The log of the links, empty at first, then kept by its triggers.
    EXPECT_EQ(countOf(connection, "SELECT count(*) FROM \"VI Links\""), 0);
    // The row first links to itself, which adds no entry, and is then linked to {a}, which adds
    // one: hence the count of 1.
    connection.execute("INSERT INTO Samples (s_GUID, \"VI Low GUID\") VALUES ('{b}', '{b}');"
                       "UPDATE Samples SET \"VI Low GUID\" = '{a}' WHERE s_GUID = '{b}'");
    EXPECT_EQ(countOf(connection, "SELECT count(*) FROM \"VI Links\" WHERE s_GUID = '{b}'"), 1);
    // INDEXED BY makes SQLite refuse the query if it cannot use that index. A count of 1 therefore
    // shows both that the index works and that it covers the row stored before the upgrade.
    Statement count(connection, "SELECT count(*) FROM Samples INDEXED BY SamplesByInstrument WHERE Instrument = 'S1'");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt64(0), 1);

    ScratchDirectory fresh;
    createDatabase(fresh / "samples.mdb");
    Connection made(fresh / "samples.mdb");
    EXPECT_EQ(indexesOf(made, "Samples"), expected); // new files have them from the start
    EXPECT_EQ(indexesOf(made, "Errors"), std::vector<std::string>{"ErrorsByTimestamp: Timestamp"});
}

TEST(Schema, TheLogOfTheLinksHoldsOnlyRowsTheFileHas) {
    ScratchDirectory directory;
    // A file whose log kept the entries of rows deleted: made before the log dropped them.
    Connection connection(directory / "older.mdb", Connection::OpenMode::ReadWriteCreate);
    std::string older(schemaSql());
    older = std::regex_replace(older, std::regex("CREATE INDEX IF NOT EXISTS \"VI Links By Row\"[^;]*;"), "");
    older = std::regex_replace(older, std::regex("CREATE TRIGGER IF NOT EXISTS \"VI Link Gone\"[^]*?\nEND;"), "");
    // If neither pattern matched, the file would be made with the current schema and the log would
    // have no stale entries to clear.
    ASSERT_NE(older, std::string(schemaSql()));
    applySchema(connection, older);
    connection.execute("INSERT INTO Samples (s_GUID, \"VI Low GUID\") VALUES ('{a}', '{a}'), ('{b}', '{a}'), "
                       "('{c}', '{a}'), ('{d}', '{a}');"
                       "DELETE FROM Samples WHERE s_GUID IN ('{b}', '{d}')");
    // Four rows are stored, but {a} links to itself and is not logged, which leaves entries for
    // {b}, {c} and {d}. With the trigger cut out, deleting {b} and {d} does not remove theirs.
    ASSERT_EQ(countOf(connection, "SELECT count(*) FROM \"VI Links\""), 3);

    upgradeSchema(connection);
    EXPECT_EQ(countOf(connection, "SELECT count(*) FROM \"VI Links\" WHERE s_GUID = '{c}'"), 1);
    // The entries of {b} and {d} are gone, and that of {c}, whose row is still there, is what
    // remains.
    EXPECT_EQ(countOf(connection, "SELECT count(*) FROM \"VI Links\""), 1);
    // From now on a row takes its entries along, in any letter case; the sequence stays where it was.
    connection.execute("DELETE FROM Samples WHERE s_GUID = '{C}'");
    EXPECT_EQ(countOf(connection, "SELECT count(*) FROM \"VI Links\""), 0);
    // Deleting entries does not lower SQLite's record of the highest number given, so with the log
    // empty it still holds 3 and the next entry would get 4, not a number used before.
    EXPECT_EQ(countOf(connection, "SELECT seq FROM sqlite_sequence WHERE name = 'VI Links'"), 3);

    ScratchDirectory fresh;
    createDatabase(fresh / "samples.mdb");
    Connection made(fresh / "samples.mdb");
    made.execute("INSERT INTO Samples (s_GUID, \"VI Low GUID\") VALUES ('{a}', '{a}'), ('{b}', '{a}');"
                 "DELETE FROM Samples WHERE s_GUID = '{b}'");
    EXPECT_EQ(countOf(made, "SELECT count(*) FROM \"VI Links\""), 0);
}

// A row stored after the newest rows were deleted, or all of them, gets a rowid above every rowid
// given before, in a new file and in one made before the freed rowids were kept; an update keeps
// the rowid, and an upgrade loses no row.
TEST(Schema, RowidsOfStoredRowsNeverGoBack) {
    ScratchDirectory directory;
    std::string older(schemaSql());
    older = std::regex_replace(older, std::regex("CREATE TABLE IF NOT EXISTS \"Freed Rowids\"[^;]*;"), "");
    older =
        std::regex_replace(older, std::regex("CREATE TRIGGER IF NOT EXISTS \"\\w+ Rowid [^]*?\nEND;"), "");
    // Also catches a trigger the second pattern missed: one that still named the table would fail
    // when it fired, as the table has been cut out.
    ASSERT_EQ(older.find("Freed Rowids"), std::string::npos);
    // In the Samples statement ?1 stands twice, so one bind fills both the key and the description
    // by which the row is found again.
    struct Table {
        const char* name;
        const char* store;  // one row, ? its tag
        const char* tagged; // the rowid of the row tagged ?
    } const tables[] = {
        {"Samples", "INSERT INTO Samples (s_GUID, Description) VALUES (?1, ?1)",
         "SELECT rowid FROM Samples WHERE Description = ?"},
        {"Errors", "INSERT INTO Errors (Reason) VALUES (?)", "SELECT rowid FROM Errors WHERE Reason = ?"},
    };
    for (const bool upgraded : {false, true}) {
        const std::filesystem::path file = directory / (upgraded ? "older.mdb" : "samples.mdb");
        // The older file is made through a connection of its own that closes at the end of this
        // block; both branches then go on with a newly opened one.
        if (upgraded) {
            Connection made(file, Connection::OpenMode::ReadWriteCreate);
            applySchema(made, older);
        } else {
            createDatabase(file);
        }
        Connection connection(file);
        for (const Table& table : tables) {
            SCOPED_TRACE(std::string(table.name) + (upgraded ? " upgraded" : " new"));
            const auto store = [&](const std::string& tag) {
                Statement statement(connection, table.store);
                statement.bindText(1, tag);
                statement.step();
            };
            const auto rowidOf = [&](const std::string& tag) {
                Statement statement(connection, table.tagged);
                statement.bindText(1, tag);
                return statement.step() ? statement.columnInt64(0) : -1;
            };
            const std::string name = table.name;
            // In an empty table these three get the rowids 1, 2 and 3, on which the fixed numbers
            // below rest.
            for (const char* tag : {"a", "b", "c"})
                store(tag);
            if (upgraded) {
                upgradeSchema(connection);
                EXPECT_EQ(countOf(connection, "SELECT count(*) FROM " + name), 3);
            }
            // Row 3 has the highest rowid. By itself SQLite gives a new row the highest present
            // rowid plus one, which would be 3 again; the row has to get 4.
            connection.execute("DELETE FROM " + name + " WHERE rowid = 3");
            store("d");
            EXPECT_EQ(rowidOf("d"), 4);
            connection.execute("UPDATE " + name + " SET Timestamp = '2026-01-05 10:00:00' WHERE rowid = 4");
            EXPECT_EQ(rowidOf("d"), 4);
            // Now no row is left to count from, and SQLite alone would start again at 1. The
            // highest rowid given so far is 4, so e, f and g have to get 5, 6 and 7.
            connection.execute("DELETE FROM " + name);
            for (const char* tag : {"e", "f", "g"})
                store(tag);
            EXPECT_EQ(rowidOf("e"), 5);
            EXPECT_EQ(rowidOf("g"), 7);
            EXPECT_EQ(countOf(connection, "SELECT count(*) FROM " + name), 3);
        }
    }
}

TEST(Schema, CreateDatabaseRefusesAnExistingFileAndARelativePath) {
    ScratchDirectory directory;
    const auto file = directory / "samples.mdb";
    // The content is deliberately no database: the refusal must depend on the file being there,
    // not on what it holds, and must leave the text intact.
    std::ofstream(file) << "not a database";
    EXPECT_THROW(createDatabase(file), DatabaseError);
    std::ifstream in(file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "not a database");

    EXPECT_THROW(createDatabase("samples.mdb"), DatabaseError);
    // A relative path would be resolved against the working directory, so this looks for a file
    // left there in spite of the exception.
    EXPECT_FALSE(std::filesystem::exists("samples.mdb"));
}

namespace {

// A database whose table pages are overwritten in the middle, its header left as it was.
void damagePages(const std::filesystem::path& file) {
    {
        // 2000 rows of 500 characters make about 1,000,000 bytes of table content, so the middle
        // of the file lies well inside it and far from the header. The block closes the connection
        // first, so that a write-ahead log is merged into the file before its size is taken.
        Connection connection(file);
        connection.execute("CREATE TABLE Filler (Text TEXT);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                           "INSERT INTO Filler SELECT printf('%0500d', i) FROM n;");
    }
    const auto size = std::filesystem::file_size(file);
    // Opening for both reading and writing keeps the existing content; opening for output alone
    // would cut the file to nothing.
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(std::streamoff(size / 2));
    const std::string garbage(16384, '\x5a');
    out.write(garbage.data(), std::streamsize(garbage.size()));
}

namespace {

// Reads the main file alone, not the -wal or -shm beside it. A file that cannot be opened gives an
// empty string.
std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Only the program that holds a database changes it: opening and reading a file in the rollback
// journal mode, as older releases left some, writes nothing to it, not even the mode (another
// program may hold it so); the upgrade, which the holder runs, switches it to WAL.
TEST(Schema, AFileInTheRollbackJournalModeIsSwitchedOnlyByTheUpgrade) {
    ScratchDirectory directory;
    const auto file = directory / "samples.mdb";
    createDatabase(file);
    {
        Connection connection(file);
        // The journal mode is recorded in the file's header, so it outlasts this connection and
        // the later opens meet it.
        connection.execute("PRAGMA journal_mode = DELETE;");
    }
    const std::string before = bytesOf(file);
    for (const auto mode : {Connection::OpenMode::ReadWrite, Connection::OpenMode::ReadWriteAlone}) {
        Connection connection(file, mode);
        EXPECT_EQ(countOf(connection, "SELECT count(*) FROM Samples"), 0);
    }
    EXPECT_EQ(checkDatabase(file), DatabaseState::Sound);
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, keeps a failure from printing two whole binary
    // files. It comes after checkDatabase, so the check is held to the same rule as the two opens.
    EXPECT_TRUE(bytesOf(file) == before) << "opened and read, the file changed";
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));

    Connection holder(file);
    upgradeSchema(holder);
    Statement mode(holder, "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.columnText(0), "wal");
}

// The holder's first open of a file that lacks nothing, while another program writes: the upgrade
// reads, finds nothing to do, and neither waits for that program's write nor fails for it.
TEST(Schema, TheUpgradeOfAFileThatLacksNothingTakesNoWriteLock) {
    ScratchDirectory directory;
    const auto file = directory / "samples.mdb";
    createDatabase(file);
    const std::string before = bytesOf(file);
    Connection other(file);
    // BEGIN IMMEDIATE takes the write lock at once and, with no commit, holds it while the upgrade
    // runs.
    other.execute("BEGIN IMMEDIATE; INSERT INTO Errors (Reason) VALUES ('Other program');");
    Connection holder(file);
    holder.execute("PRAGMA busy_timeout = 0;"); // any wait for the write lock fails at once
    EXPECT_NO_THROW(upgradeSchema(holder));
    EXPECT_FALSE(holder.inTransaction());
    // Rolled back before the comparison, so the other program's row cannot reach the file and a
    // difference would point to the upgrade.
    other.execute("ROLLBACK;");
    EXPECT_TRUE(bytesOf(file) == before);
}

TEST(SchemaCheckTest, TheStartCheckTellsSoundFilesFromBadOnes) {
    ScratchDirectory directory;
    // Each case builds its file with make and names the expected state. A folder counts as
    // missing, a file of zero bytes has a state of its own, and 4096 letters without SQLite's
    // header are unreadable, whereas a good header over overwritten pages is damaged.
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        DatabaseState expected;
    } cases[] = {
        {"sound", [](const auto& f) { createDatabase(f); }, DatabaseState::Sound},
        {"missing", [](const auto&) {}, DatabaseState::Missing},
        {"folder", [](const auto& f) { std::filesystem::create_directories(f); }, DatabaseState::Missing},
        {"empty", [](const auto& f) { std::ofstream(f, std::ios::binary); }, DatabaseState::Empty},
        {"not a database", [](const auto& f) { std::ofstream(f, std::ios::binary) << std::string(4096, 'x'); },
         DatabaseState::Unreadable},
        {"damaged pages",
         [](const auto& f) {
             createDatabase(f);
             damagePages(f);
         },
         DatabaseState::Damaged},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = directory / (std::string(c.name) + ".mdb");
        c.make(file);
        // The missing file and the folder have no file size to ask for, so they get 0 here and are
        // left out of the comparison below.
        const auto before = std::filesystem::exists(file) && std::filesystem::is_regular_file(file)
                                ? std::filesystem::file_size(file)
                                : 0;
        EXPECT_EQ(checkDatabase(file), c.expected);
        if (std::filesystem::is_regular_file(file)) {
            EXPECT_EQ(std::filesystem::file_size(file), before) << "the check wrote to the file";
        }
    }
}

// On a disk without room a sound file cannot be opened for work (the log's shared index needs room);
// the check still tells it from a file that is no database or is damaged, and a folder not there
// from a file not there.
TEST(SchemaCheckTest, OnAFullDiskASoundFileIsToldFromABadOne) {
    // The returned text is empty on success and otherwise gives the reason, which goes into the
    // skip message. Mounting needs rights that not every machine grants, so the test is skipped
    // rather than failed.
    if (const std::string why = platform::test::SmallDisk::enterPrivateMounts(); !why.empty())
        GTEST_SKIP() << "no small file system can be mounted here (" << why << ")";
    ScratchDirectory directory;
    const std::filesystem::path disk = directory / "disk";
    std::filesystem::create_directory(disk);
    // 8 << 20 is 8,388,608 bytes, which has to hold all the cases' files at once; the damaged one
    // alone has about 1,000,000 bytes of filler text. The unmount at the end lets ScratchDirectory
    // remove the mount point.
    ASSERT_EQ(platform::test::SmallDisk::mount(disk, 8 << 20), "");
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        DatabaseState expected;
        int cause;
    } cases[] = {
        {"sound", [](const auto& f) { createDatabase(f); }, DatabaseState::DiskFull, ENOSPC},
        // What an open that met the full disk leaves beside it.
        {"sound, after a failed open",
         [](const auto& f) {
             createDatabase(f);
             std::ofstream(f.string() + "-shm", std::ios::binary) << "abc";
             std::ofstream(f.string() + "-wal", std::ios::binary);
         },
         DatabaseState::DiskFull, ENOSPC},
        {"not a database", [](const auto& f) { std::ofstream(f, std::ios::binary) << std::string(4096, 'x'); },
         DatabaseState::Unreadable, 0},
        {"damaged pages",
         [](const auto& f) {
             createDatabase(f);
             damagePages(f);
         },
         DatabaseState::Damaged, 0},
        {"missing", [](const auto&) {}, DatabaseState::Missing, 0},
    };
    // All files are made before the disk is filled, since none could be created afterwards; hence
    // two loops over the cases.
    for (const auto& c : cases)
        c.make(disk / (std::string(c.name) + ".mdb"));
    platform::test::SmallDisk::fill(disk);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = disk / (std::string(c.name) + ".mdb");
        // With an error code file_size does not throw for the missing file but returns the same
        // error value before and after, so the comparison holds for that case too.
        std::error_code error;
        const auto before = std::filesystem::file_size(file, error);
        // Starts at a value that no case expects, so the checks that expect 0 show that
        // checkDatabase set it.
        int cause = -1;
        EXPECT_EQ(checkDatabase(file, &cause), c.expected);
        EXPECT_EQ(cause, c.cause);
        EXPECT_EQ(std::filesystem::file_size(file, error), before) << "the check wrote to the file";
    }
    int cause = 0;
    // Here the folder itself does not exist, which is told apart from the missing case above,
    // where the folder is there and the cause is 0.
    EXPECT_EQ(checkDatabase(disk / "gone" / "samples.mdb", &cause), DatabaseState::Unreachable);
    EXPECT_EQ(cause, ENOENT);
    ::umount2(disk.c_str(), MNT_DETACH);
}

TEST(SchemaCheckTest, AnEmptyFileIsNeverMadeAnEmptyDatabase) {
    ScratchDirectory directory;
    const std::filesystem::path file = directory / "samples.mdb";
    std::ofstream(file, std::ios::binary).close();
    // SQLite by itself takes a file of zero bytes for a new, empty database, so the refusal has to
    // come from Connection.
    EXPECT_THROW(Connection connection(file), DatabaseError);
    EXPECT_EQ(std::filesystem::file_size(file), 0u);
}

} // namespace
