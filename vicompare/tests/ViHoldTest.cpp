// The matcher as the program runs it, with its production services over the core's archives: it
// writes its marks on connections of its own only while the program holds the database, the file
// brought up to this release's schema first.

#include "appcore/database/ArchiveManager.h"
#include "platform/database/Connection.h"
#include "platform/database/Statement.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "vicompare/CVIComparer.h"
#include "vicompare/tests/ViTestDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace VICOMPARE;

namespace {

// The core and the modules come from the build's output folder; run by hand, the test sits in
// <build>/tests beside <build>/bin.
std::filesystem::path outputFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    return dir && *dir ? std::filesystem::path(dir) : platform::modules::programFolder().parent_path() / "bin";
}

std::string bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The file and what its log holds beyond the log's header.
std::string databaseBytes(const std::filesystem::path& file) {
    const std::string log = bytesOf(file.string() + "-wal");
    return bytesOf(file) + log.substr(std::min<std::size_t>(log.size(), 32));
}

std::int64_t count(const std::filesystem::path& file, const std::string& sql) {
    platform::database::Connection connection(file);
    platform::database::Statement query(connection, sql);
    return query.step() ? query.columnInt64(0) : -1;
}

} // namespace

// A file made before the log of the VI links and the freed rowids, in the rollback journal mode, with
// a pair to make, and a folder where the lock's file belongs: no pass changes the file, its journal
// mode included. Once the lock is taken the pass pairs the
// rows, and the link is in the log that the upgrade added before.
TEST(ViHoldTest, MarksAreWrittenOnlyWhileTheProgramHoldsTheDatabase) {
    platform::modules::setModuleFolder(outputFolder());
    vitest::TestDatabase db;
    const std::string low = db.addRow("LOW40", "OIL-7", "2026-03-02 09:00:00");
    const std::string high = db.addRow("HIGH100", "OIL-7", "2026-03-02 12:00:00");
    {
        platform::database::Connection connection(db.file());
        connection.execute("DROP TRIGGER \"VI Link Stored\"; DROP TRIGGER \"VI Link Made\"; DROP TRIGGER \"VI Link Gone\";"
                           "DROP TABLE \"VI Links\"; DROP TRIGGER \"Sample Rowid Freed\";"
                           "DROP TRIGGER \"Sample Rowid Kept New\"; DROP TRIGGER \"Error Rowid Freed\";"
                           "DROP TRIGGER \"Error Rowid Kept New\"; DROP TABLE \"Freed Rowids\";"
                           "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode = DELETE;");
    }
    const std::filesystem::path lock = db.file().string() + ".lock";
    std::filesystem::create_directory(lock);
    ASSERT_EQ(platform::registry::writeString(platform::registry::kLocalMachine,
                                              L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0", L"Archive Directory",
                                              db.file().parent_path().wstring() + L"/"),
              platform::registry::kSuccess);
    ArchiveManager* archives = GetArchiveManager();
    archives->startDatabaseThread();
    ASSERT_EQ(archives->holdDatabase(), ArchiveManager::Hold::Unavailable);
    const std::string before = databaseBytes(db.file());
    {
        CVIComparer matcher(ViComparerServices::production(), false);
        matcher.loadTray(0, L"LOW40\nHIGH100\n\t1");
        EXPECT_EQ(matcher.runMatching(), 0);
        EXPECT_TRUE(databaseBytes(db.file()) == before) << "the file changed without the lock";
        EXPECT_FALSE(std::filesystem::exists(db.file().string() + "-wal")) << "its journal mode was switched";
        EXPECT_FALSE(db.paired(low));

        std::filesystem::remove(lock);
        ASSERT_EQ(archives->holdDatabase(), ArchiveManager::Hold::Held);
        EXPECT_EQ(matcher.runMatching(), 1);
    }
    EXPECT_TRUE(db.paired(low));
    EXPECT_EQ(db.column(high, "VI Low GUID"), low);
    EXPECT_EQ(count(db.file(), "SELECT COUNT(*) FROM \"VI Links\" WHERE s_GUID = '" + high + "'"), 1);
    EXPECT_EQ(count(db.file(), "SELECT COUNT(*) FROM sqlite_master WHERE name = 'Freed Rowids'"), 1);
    archives->stopDatabaseThread();
    platform::modules::setModuleFolder({});
}
