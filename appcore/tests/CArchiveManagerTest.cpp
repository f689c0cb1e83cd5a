/*
 * Tests where the archive manager looks for its database and when it reports a full disk. Tests
 * write the directory setting through the registry helper or through setArchiveDirectory, call
 * startDatabaseThread so that the manager reads it again, then compare getArchiveDirectory and
 * databaseExists. The manager is shared by the whole process, so the fixture rebuilds the database
 * before a test and restores the directory after it.
 */
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/Paths.h"
#include "platform/system/Resources.h"
#include "viscocommon/ArchiveException.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using archivetest::TestHome;
namespace registry = platform::registry;

// Reads the registry without going through the manager, so a test can tell what was written from
// what the manager still uses.
std::wstring storedDirectory() {
    std::wstring value;
    registry::readString(registry::kLocalMachine, archivetest::kSettingsKey, archivetest::kDirectoryValue, &value);
    return value;
}

class CArchiveManagerTest : public ::testing::Test {
protected:
    void SetUp() override { TestHome::instance().recreateDatabase(); }
    void TearDown() override { TestHome::instance().restoreDirectory(); }
    ArchiveManager& m_manager = *GetArchiveManager();
};

TEST_F(CArchiveManagerTest, DirectoryComesFromTheRegistryElseTheCommonDataFolder) {
    const std::wstring own = TestHome::instance().databaseDirectory().wstring() + L"/";
    EXPECT_EQ(m_manager.getArchiveDirectory(), own);
    EXPECT_TRUE(m_manager.databaseExists());

    // Used exactly as stored: no separator is added.
    TestHome::setDirectoryValue(L"/nowhere/db");
    m_manager.startDatabaseThread();
    EXPECT_EQ(m_manager.getArchiveDirectory(), L"/nowhere/db");
    EXPECT_FALSE(m_manager.databaseExists());
    // checkDiskSpace returns true when space is low, so a directory without a database file counts
    // as not low.
    EXPECT_FALSE(m_manager.checkDiskSpace());

    registry::UniqueKey key;
    ASSERT_EQ(registry::openKey(registry::kLocalMachine, archivetest::kSettingsKey, registry::kKeyAllAccess,
                                key.out()),
              registry::kSuccess);
    ASSERT_EQ(registry::deleteValue(key.get(), archivetest::kDirectoryValue), registry::kSuccess);
    m_manager.startDatabaseThread();
    EXPECT_EQ(m_manager.getArchiveDirectory(),
              platform::paths::commonAppDataFolder().wstring() + L"/HalvexInstrument/Orvanta/2.0/");
}

TEST_F(CArchiveManagerTest, StoredDirectoryIsTrimmedWithTrailingSeparatorAndWaitsForTheNextStart) {
    const std::wstring before = m_manager.getArchiveDirectory();
    const struct {
        const wchar_t* given;
        const wchar_t* stored;
    } cases[] = {{L"  /data/archive \t", L"/data/archive/"}, {L"/data/archive/", L"/data/archive/"}};
    for (const auto& c : cases) {
        m_manager.setArchiveDirectory(c.given);
        EXPECT_EQ(storedDirectory(), c.stored);
        // Setting the directory writes the registry alone; the running manager keeps its old
        // directory until startDatabaseThread.
        EXPECT_EQ(m_manager.getArchiveDirectory(), before);
    }
    m_manager.startDatabaseThread();
    EXPECT_EQ(m_manager.getArchiveDirectory(), L"/data/archive/");
}

TEST_F(CArchiveManagerTest, RelativeDirectoryIsTakenFromTheDataFolderAndTheFileJoinedToIt) {
    // The current directory holds a database too, which a relative setting must never reach.
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path database = TestHome::instance().databaseDirectory();
    // With the database in the current directory, "./" would find it if it were resolved from
    // there. The first case expects false, which proves the data folder is the base.
    std::filesystem::current_path(database);
    const std::filesystem::path home = platform::paths::dataFolder();
    const struct {
        std::wstring stored;
        std::wstring directory;
        bool exists;
    } cases[] = {
        {L"./", (home / "./").wstring(), false},
        {L"../db/", (home / "../db/").wstring(), true},
        {L"../db", (home / "../db").wstring(), true},
        {database.wstring(), database.wstring(), true}, // no separator at its end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored.begin(), c.stored.end()));
        TestHome::setDirectoryValue(c.stored);
        // The setting is read at the start, so without this call every case would see the previous
        // directory.
        m_manager.startDatabaseThread();
        EXPECT_EQ(m_manager.getArchiveDirectory(), c.directory);
        EXPECT_EQ(m_manager.databaseExists(), c.exists);
        // The connection finds the same file, or none: the result then waits for one.
        Sample sample;
        EXPECT_EQ(GetSampleArchive()->storeSample(&sample),
                  c.exists ? SampleArchive::kStored : SampleArchive::kWaiting);
    }
    // The current directory belongs to the whole process, so later tests need it back. A failed
    // EXPECT does not leave the loop, so this line is still reached.
    std::filesystem::current_path(previous);
}

TEST_F(CArchiveManagerTest, DiskSpaceIsLowOnlyWhenTwiceTheFileDoesNotFit) {
    EXPECT_FALSE(m_manager.checkDiskSpace()); // a small file on a disk with room
    const std::uint64_t freeBytes = platform::paths::freeDiskSpace(TestHome::instance().databaseFile());
    // A sparse file as large as the free space takes no room itself. Twice its size stays above the
    // free space even while other programs free some of it.
    {
        // Opening for both in and out keeps the existing content; out alone would truncate the
        // database file.
        std::ofstream grow(TestHome::instance().databaseFile(), std::ios::binary | std::ios::in | std::ios::out);
        // Writing one byte at offset freeBytes makes the file freeBytes + 1 long. With 10 GB free,
        // twice the size is just over 20 GB, which cannot fit.
        grow.seekp(static_cast<std::streamoff>(freeBytes));
        grow.put('\0');
    }
    EXPECT_TRUE(m_manager.checkDiskSpace());
}

} // namespace
