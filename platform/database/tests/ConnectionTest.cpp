/*
 * Runs Connection against real database files in scratch directories: which paths and files it
 * opens, the settings it starts with, two writers taking turns, strict quoting, and a disk without
 * room. Where a failure is expected, the call sits in a try block followed by ADD_FAILURE, so a
 * call that wrongly succeeds is reported, and the handler checks the DatabaseError's code or text.
 * Tests then look at the file system or count rows to show that a refused action left nothing
 * behind.
 */
#include "platform/database/Connection.h"

#include "ScratchDirectory.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"
#include "platform/database/Transaction.h"
#include "platform/system/tests/SmallDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/mount.h>

#include <exception>
#include <functional>
#include <string>
#include <thread>

using namespace platform::database;

TEST(Connection, RefusesRelativePaths) {
    // SQLite itself would take the last two: an empty name opens a temporary database and
    // ":memory:" one held in memory. ReadWriteCreate is asked for so that a missing file cannot be
    // the reason for the refusal.
    for (const char* path : {"samples.mdb", "./samples.mdb", "data/samples.mdb", "", ":memory:"}) {
        SCOPED_TRACE(path);
        try {
            Connection connection(path, Connection::OpenMode::ReadWriteCreate);
            ADD_FAILURE() << "opened";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.code(), SQLITE_CANTOPEN);
        }
    }
    // Two of the names above lead to this file in the working directory; a refusal that came after
    // SQLite had created it would show here.
    EXPECT_FALSE(std::filesystem::exists("samples.mdb"));
}

TEST(Connection, OpensOnlyAnExistingFileUnlessAskedToCreate) {
    ScratchDirectory directory;
    const auto file = directory / "samples.mdb";
    try {
        Connection connection(file);
        ADD_FAILURE() << "opened a missing file";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CANTOPEN);
        // The message has to carry the full path, so a user can tell which file was missing.
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos);
    }
    // Checked before the creating open below, which would hide an empty file left by the failed
    // one.
    EXPECT_FALSE(std::filesystem::exists(file));

    Connection created(file, Connection::OpenMode::ReadWriteCreate);
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(Connection, RunsInWalModeWithForeignKeysAndBusyTimeout) {
    ScratchDirectory directory;
    createDatabase(directory / "samples.mdb");
    Connection connection(directory / "samples.mdb");
    // WAL mode is recorded in the file, but foreign keys and the busy time-out belong to each
    // connection, so the last two show what opening this one has set.
    const struct {
        const char* pragma;
        const char* expected;
    } cases[] = {
        {"PRAGMA journal_mode", "wal"},
        {"PRAGMA foreign_keys", "1"},
        {"PRAGMA busy_timeout", "5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pragma);
        Statement statement(connection, c.pragma);
        ASSERT_TRUE(statement.step());
        const Value value = statement.columnValue(0);
        // journal_mode answers with text and the other two with integers, on which columnText
        // would throw. Reading a Value and converting it lets one table serve all three: the
        // integer 5000 becomes "5000".
        const std::string text = std::holds_alternative<std::string>(value)
                                     ? std::get<std::string>(value)
                                     : std::to_string(std::get<std::int64_t>(value));
        EXPECT_EQ(text, c.expected);
    }
}

TEST(Connection, ForeignKeysAreEnforced) {
    ScratchDirectory directory;
    Connection connection(directory / "keys.db", Connection::OpenMode::ReadWriteCreate);
    connection.execute("CREATE TABLE Parent (id INTEGER PRIMARY KEY);"
                       "CREATE TABLE Child (parent INTEGER REFERENCES Parent(id));");
    try {
        // Parent is empty, so 7 refers to no row. SQLite accepts such a row unless the connection
        // has switched foreign keys on.
        connection.execute("INSERT INTO Child VALUES (7);");
        ADD_FAILURE() << "dangling reference accepted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_CONSTRAINT);
        EXPECT_EQ(error.sql(), "INSERT INTO Child VALUES (7);");
    }
}

// Archives open a connection per request, and the program and the database manager may write at
// the same time: each writer waits for the other's transaction instead of failing with "busy".
TEST(Connection, BusyTimeoutLetsTwoConnectionsWriteInTurn) {
    ScratchDirectory directory;
    const auto file = directory / "samples.mdb";
    createDatabase(file);
    constexpr int kRequests = 100;

    // An exception that left a thread's function would end the whole process, so each writer
    // stores its own for the main thread to report.
    auto writer = [&](const std::string& prefix, std::exception_ptr& failure) {
        try {
            for (int i = 0; i < kRequests; ++i) {
                Connection connection(file);
                Transaction transaction(connection);
                // Declared after the transaction, so it is destroyed first: if a step throws, the
                // statement is finalized before the rollback runs.
                Statement insert(connection, "INSERT INTO State (ID, Type, State) VALUES (?, 'T', ?)");
                // The prefix keeps the two writers' IDs apart, as in "first0.T" and "second0.T".
                insert.bindText(1, prefix + std::to_string(i) + ".T");
                insert.bindText(2, std::string(2000, 'x'));
                insert.step();
                transaction.commit();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    };
    std::exception_ptr firstFailure;
    std::exception_ptr secondFailure;
    std::thread first(writer, "first", std::ref(firstFailure));
    std::thread second(writer, "second", std::ref(secondFailure));
    // Both threads must have ended before the failures are read, since nothing else guards those
    // two variables.
    first.join();
    second.join();
    for (const auto& failure : {firstFailure, secondFailure}) {
        if (failure) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        }
    }

    Connection reader(file);
    Statement count(reader, "SELECT count(*) FROM State");
    ASSERT_TRUE(count.step());
    // 2 * 100 = 200 rows: each transaction of both writers was stored, none lost to the other.
    EXPECT_EQ(count.columnInt64(0), 2 * kRequests);
}

// A double-quoted name that matches no column is an error, never the text between the quotes: a
// statement naming a column that a file lacks must fail instead of writing that name as a value.
TEST(Connection, DoubleQuotesNameColumnsOnly) {
    ScratchDirectory directory;
    createDatabase(directory / "samples.mdb");
    Connection connection(directory / "samples.mdb");
    // The INSERT and the SELECT depend on the DML setting, the CREATE TABLE on the DDL one, so
    // leaving out either setting fails a case.
    for (const char* sql : {"INSERT INTO Samples (s_GUID, Description) VALUES ('{S1}', \"No Such Column\")",
                            "SELECT \"No Such Column\" FROM Samples",
                            "CREATE TABLE Checked (x TEXT CHECK (x <> \"no such column\"))"}) {
        SCOPED_TRACE(sql);
        try {
            connection.execute(sql);
            ADD_FAILURE() << "a double-quoted string was taken as a value";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.primaryCode(), SQLITE_ERROR);
            // SQLITE_ERROR covers many mistakes, a missing table or bad syntax among them; the
            // message shows that the name was the cause.
            EXPECT_NE(std::string(error.what()).find("no such column"), std::string::npos) << error.what();
        }
    }
    Statement count(connection, "SELECT count(*) FROM Samples");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.columnInt64(0), 0);
}

// On a disk without room the shared index of the log cannot be made: a connection opened alone reads
// the file all the same, and its writes fail as the disk does.
TEST(Connection, OpenedAloneReadsAFileOnAFullDisk) {
    if (const std::string why = platform::test::SmallDisk::enterPrivateMounts(); !why.empty())
        GTEST_SKIP() << "no small file system can be mounted here (" << why << ")";
    ScratchDirectory directory;
    const auto disk = directory / "disk";
    std::filesystem::create_directory(disk);
    ASSERT_EQ(platform::test::SmallDisk::mount(disk, 1 << 20), "");
    const auto file = disk / "samples.mdb";
    createDatabase(file);
    // The temporary connection closes at the end of this line, before the disk is filled. Closing
    // the last connection to a WAL file normally removes the log and its shared index, so the next
    // open has to make them again.
    Connection(file).execute("INSERT INTO Users (Name, Password, Level) VALUES ('Ann', '', 10);");
    platform::test::SmallDisk::fill(disk);
    try {
        Connection connection(file);
        ADD_FAILURE() << "opened as usual on a full disk";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.primaryCode(), SQLITE_IOERR) << error.what();
    }
    {
        // The inner scope closes this connection before room is given back and the file is opened
        // the usual way.
        Connection alone(file, Connection::OpenMode::ReadWriteAlone);
        Statement select(alone, "SELECT Name FROM Users");
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.columnText(0), "Ann");
        try {
            alone.execute("INSERT INTO Users (Name, Password, Level) VALUES ('Bob', '', 10);");
            ADD_FAILURE() << "wrote on a full disk";
        } catch (const DatabaseError& error) {
            EXPECT_EQ(error.primaryCode(), SQLITE_FULL) << error.what();
        }
    }
    platform::test::SmallDisk::giveBack(disk);
    {
        Connection connection(file);
        Statement count(connection, "SELECT count(*) FROM Users");
        ASSERT_TRUE(count.step());
        // Only Ann is there: the insert of Bob that failed on the full disk left no row.
        EXPECT_EQ(count.columnInt64(0), 1);
    }
    ::umount2(disk.c_str(), MNT_DETACH);
}
