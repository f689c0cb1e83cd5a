/*
 * Checks compaction, and the repair command built on it, against real database files in a scratch
 * folder. The fixture creates an empty working database before each test; the tests add rows
 * through short helper calls, run the operation, then look at the file again for its rows, size,
 * mode or integrity. Failures are read from a recording reporter, so a refused command shows up as
 * a false result plus the recorded text. The last test keeps a second connection open across the
 * compaction.
 */
#include "dbmanager/DatabaseCommands.h"
#include "dbmanager/DbStrings.h"
#include "dbmanager/files/DatabaseFiles.h"
#include "dbmanager/files/FileAccess.h"
#include "dbmanager/tests/DbTestFiles.h"
#include "platform/database/Schema.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace DBMANAGER;
namespace fs = std::filesystem;

namespace {

using Reporter = dbtest::RecordingReporter;

class DatabaseFilesTest : public ::testing::Test {
protected:
    void SetUp() override { platform::database::createDatabase(m_working); }

    // Must stay declared before m_working, whose initializer uses it; members are initialized in
    // declaration order.
    dbtest::ScratchFolder m_folder;
    fs::path m_working = m_folder / "samples.mdb";
};

} // namespace

TEST_F(DatabaseFilesTest, CompactionShrinksAFileWithDeletedRowsAndKeepsTheRest) {
    // Each description is 200 random bytes written as 400 hex digits, so 2000 rows hold about
    // 800,000 characters and the file is large before the delete.
    dbtest::execute(m_working, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                               " INSERT INTO Samples (s_GUID, Description, Timestamp)"
                               " SELECT printf('{%08d}', i), hex(randomblob(200)), '2026-01-01 00:00:00' FROM n");
    // The keys are compared as text; zero padding makes that order match the numbers, so rows 1 to
    // 10 stay and 1990 go.
    dbtest::execute(m_working, "DELETE FROM Samples WHERE s_GUID > '{00000010}'");
    const auto before = fs::file_size(m_working);
    Reporter reporter;
    EXPECT_TRUE(repairAndCompact(m_working, reporter));
    EXPECT_LT(fs::file_size(m_working), before / 4);
    EXPECT_NO_THROW(checkIntegrity(m_working));
    // Ten GUIDs of ten characters, with the nine blanks between them.
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples").size(), 109u);
    EXPECT_TRUE(reporter.failures.empty());
}

TEST_F(DatabaseFilesTest, ACompactedCopyReplacesTheDestination) {
    dbtest::addSample(m_working, "{S1}", "2026-01-01 00:00:00");
    const fs::path copy = m_folder / "copy.mdb";
    std::ofstream(copy) << "not a database";
    compactInto(m_working, copy);
    EXPECT_EQ(dbtest::rowsOf(copy, "Samples"), "{S1}");
    // No file with the temporary marker in its name may remain beside the finished copy.
    for (const auto& entry : fs::directory_iterator(m_folder.path()))
        EXPECT_EQ(entry.path().filename().string().find(".compact-"), std::string::npos) << entry.path();
}

TEST_F(DatabaseFilesTest, ADamagedDatabaseIsNotCompacted) {
    const fs::path damaged = m_folder / "damaged.mdb";
    std::ofstream(damaged) << std::string(4096, 'x');
    Reporter reporter;
    EXPECT_FALSE(repairAndCompact(damaged, reporter));
    EXPECT_EQ(reporter.failures, std::vector<std::wstring>{programString(kDamagedString)});
    EXPECT_EQ(fs::file_size(damaged), 4096u);
}

TEST_F(DatabaseFilesTest, OwnerAndModeSurviveTheCommands) {
    ::chmod(m_working.c_str(), 0600);
    Reporter reporter;
    EXPECT_TRUE(repairAndCompact(m_working, reporter));
    EXPECT_EQ(dbtest::modeOf(m_working), 0600u);
    EXPECT_TRUE(reporter.messages.empty());
}

TEST_F(DatabaseFilesTest, OwnerAndModeComeBackWhenAnOperationThrows) {
    ::chmod(m_working.c_str(), 0600);
    try {
        // Declared inside the try block so that its destructor runs during unwinding, before the
        // mode is checked below.
        FileAccessKeeper access(m_working);
        compactInto(m_working, m_working);
        throw std::runtime_error("a later step fails");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(dbtest::modeOf(m_working), 0600u);
}

// A working database that is not there: the command says so, and nothing about its access, which it
// had none of to put back.
TEST_F(DatabaseFilesTest, AMissingFileIsSaidAndNothingOfItsAccess) {
    Reporter reporter;
    EXPECT_FALSE(repairAndCompact(m_folder / "none.mdb", reporter));
    EXPECT_EQ(reporter.failures.size(), 1u);
    EXPECT_TRUE(reporter.messages.empty());
    EXPECT_FALSE(fs::exists(m_folder / "none.mdb"));
}

// The main program keeps its connection open while the manager compacts: what it writes afterwards
// must land in the compacted database, not in a file that has been replaced under it.
TEST_F(DatabaseFilesTest, CompactionKeepsWhatAnotherConnectionWritesLater) {
    dbtest::addSample(m_working, "{S1}", "2026-01-01 00:00:00");
    // Selecting from Samples, which holds one row, inserts exactly one error; deleting it next
    // leaves freed space to compact.
    dbtest::execute(m_working, "INSERT INTO Errors (Reason) SELECT hex(randomblob(500)) FROM Samples");
    dbtest::execute(m_working, "DELETE FROM Errors");
    platform::database::Connection program(m_working);
    {
        // SQLite reads the file only when a statement needs it, so this step makes the connection
        // really use the database before compaction. The inner block ends the statement, so no
        // read is still open when the command runs.
        platform::database::Statement read(program, "SELECT count(*) FROM Samples");
        ASSERT_TRUE(read.step());
    }
    Reporter reporter;
    EXPECT_TRUE(repairAndCompact(m_working, reporter));
    {
        // Written through the connection opened before the compaction, which is the point of the
        // test.
        platform::database::Statement insert(program, "INSERT INTO Samples (s_GUID, Timestamp) VALUES ('{S2}', ?)");
        insert.bindText(1, "2026-01-02 00:00:00");
        insert.step();
    }
    program = platform::database::Connection(m_working);
    EXPECT_NO_THROW(checkIntegrity(m_working));
    EXPECT_EQ(dbtest::rowsOf(m_working, "Samples"), "{S1} {S2}");
}
