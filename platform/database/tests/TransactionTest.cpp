/*
 * Checks that inserts made under a transaction reach the database file as a group or not at all,
 * and that a connection takes one transaction at a time. The fixture creates a new database in a
 * scratch directory for each test, and each test opens its own connection to it. Where rows are
 * inserted, they are counted through a second connection once the transaction has ended.
 */
#include "platform/database/Transaction.h"

#include "ScratchDirectory.h"
#include "platform/database/Connection.h"
#include "platform/database/DatabaseError.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace platform::database;

namespace {

class TransactionTest : public ::testing::Test {
protected:
    TransactionTest() : m_file(m_directory / "samples.mdb") { createDatabase(m_file); }

    void insertUser(Connection& connection, const std::string& name) {
        Statement insert(connection, "INSERT INTO Users (Name, Password, Level) VALUES (?, '', 10)");
        insert.bindText(1, name);
        insert.step();
    }

    // Counted on a connection of its own, so only what reached the file counts.
    std::int64_t usersInFile() {
        Connection connection(m_file);
        Statement count(connection, "SELECT count(*) FROM Users");
        count.step();
        return count.columnInt64(0);
    }

    // Declared before m_file, whose initialiser builds its path from this directory.
    ScratchDirectory m_directory;
    std::filesystem::path m_file;
};

} // namespace

TEST_F(TransactionTest, CommittedChangesReachTheFile) {
    Connection connection(m_file);
    {
        // The inner block destroys the transaction before the connection is asked whether one is
        // still open.
        Transaction transaction(connection);
        insertUser(connection, "a");
        insertUser(connection, "b");
        transaction.commit();
    }
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(usersInFile(), 2);
}

TEST_F(TransactionTest, ExceptionLeavingTheScopeLeavesNothing) {
    Connection connection(m_file);
    try {
        Transaction transaction(connection);
        insertUser(connection, "a");
        insertUser(connection, "b");
        throw std::runtime_error("instrument went away");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(connection.inTransaction());
    EXPECT_EQ(usersInFile(), 0);

    // The connection goes on working after the rollback.
    Transaction transaction(connection);
    insertUser(connection, "c");
    transaction.commit();
    // The count is 1, not 3: rows a and b were rolled back and c alone was committed.
    EXPECT_EQ(usersInFile(), 1);
}

TEST_F(TransactionTest, FailedStatementInsideRollsBackTheEarlierOnes) {
    Connection connection(m_file);
    EXPECT_THROW(
        {
            Transaction transaction(connection);
            insertUser(connection, "a");
            connection.execute("INSERT INTO State (ID) VALUES (NULL);"); // ID may not be NULL
            transaction.commit();
        },
        DatabaseError);
    // The insert of a had succeeded before the State insert threw, so 0 shows that the rollback
    // took it back.
    EXPECT_EQ(usersInFile(), 0);
}

TEST_F(TransactionTest, NestedTransactionIsRefused) {
    Connection connection(m_file);
    Transaction outer(connection);
    EXPECT_THROW(Transaction inner(connection), DatabaseError);
    // The refused constructor must leave the outer transaction open.
    EXPECT_TRUE(connection.inTransaction());
}
