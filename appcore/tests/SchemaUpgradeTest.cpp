// A file made before this release's schema (no Errors time index, no table of freed rowids and no
// triggers that keep rowids from going back) is brought up to it only by the program that holds it,
// before anything else is written; an upgrade that fails is said once and tried again until done,
// and meanwhile nothing is written.
#include "appcore/database/ArchiveManager.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/ErrorArchive.h"
#include "appcore/database/Sample.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/Format.h"
#include "platform/system/tests/SmallDisk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <string_view>

// Named: the test programs are built as unity files, whose anonymous namespaces meet.
namespace schemaupgradetest {

using archivetest::bytesOf;
using archivetest::ChildProcess;
using archivetest::pumpUntil;
using archivetest::storedDescriptions;
using archivetest::TestHome;
namespace db = platform::database;
using namespace std::chrono_literals;

constexpr wchar_t kNotice[] = L"could not be brought up to date for this release";

// As the release before the freed rowids made its files, with the rows an older release left: the
// Errors rows, and an entry of the VI links log whose row is gone; in the rollback journal mode, as
// releases before WAL left some.
void makeOlderFile(int errorRows, bool rollbackJournal = false) {
    auto connection = TestHome::instance().open();
    connection.execute("DROP TRIGGER \"Sample Rowid Freed\"; DROP TRIGGER \"Sample Rowid Kept New\";"
                       "DROP TRIGGER \"Error Rowid Freed\"; DROP TRIGGER \"Error Rowid Kept New\";"
                       "DROP TABLE \"Freed Rowids\"; DROP INDEX ErrorsByTimestamp;"
                       "INSERT INTO \"VI Links\" (s_GUID) VALUES ('{00000000-0000-4000-8000-000000000001}');");
    db::Statement fill(connection, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                   "INSERT INTO Errors (Timestamp, Reason) SELECT "
                                   "datetime('2020-01-01', '+' || i || ' minutes'), 'Old ' || i FROM n");
    fill.bindInt64(1, errorRows);
    fill.step();
    connection.execute("PRAGMA wal_checkpoint(TRUNCATE)");
    if (rollbackJournal)
        connection.execute("PRAGMA journal_mode = DELETE");
}

std::string journalMode() {
    auto connection = TestHome::instance().open();
    db::Statement mode(connection, "PRAGMA journal_mode");
    return mode.step() ? mode.columnText(0) : std::string();
}

// What of the upgrade the file holds, one line each.
std::vector<std::string> upgradeState() {
    auto connection = TestHome::instance().open();
    const auto count = [&](const std::string& sql) { return std::to_string(archivetest::countRows(connection, sql)); };
    return {"freed rowids tables: " + count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'Freed Rowids'"),
            "rowid triggers: " + count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                       "'%Rowid%'"),
            "errors index: " + count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'ErrorsByTimestamp'"),
            "links of rows gone: " + count("SELECT COUNT(*) FROM \"VI Links\" WHERE s_GUID NOT IN "
                                           "(SELECT s_GUID FROM Samples)")};
}

const std::vector<std::string> kOlder = {"freed rowids tables: 0", "rowid triggers: 0", "errors index: 0",
                                         "links of rows gone: 1"};
const std::vector<std::string> kUpgraded = {"freed rowids tables: 1", "rowid triggers: 4", "errors index: 1",
                                            "links of rows gone: 0"};

// The database file and what its log holds beyond the log's header (written changes not yet moved
// into the file).
std::string databaseBytes() {
    const std::string log = bytesOf(TestHome::instance().databaseFile().string() + "-wal");
    return bytesOf(TestHome::instance().databaseFile()) + log.substr(std::min<std::size_t>(log.size(), 32));
}

std::size_t noticesIn(const std::vector<std::wstring>& reasons) {
    return std::size_t(std::count_if(reasons.begin(), reasons.end(), [](const std::wstring& reason) {
        return reason.find(kNotice) != std::wstring::npos;
    }));
}

Sample described(const wchar_t* description) {
    Sample sample;
    sample.description = description;
    sample.averageViscosity = 3.0;
    return sample;
}

// A lock that cannot be taken (a folder stands where its file belongs): nothing of the file changes,
// the upgrade and its rollback journal mode included, while results and errors come and filters
// read; once the lock is taken the upgrade comes first, then what waited.
TEST(SchemaUpgradeTest, AnOlderFileIsLeftAsItIsWithoutTheLockAndUpgradedOnceItIsHeld) {
    TestHome::instance().recreateDatabase();
    makeOlderFile(3, true);
    const std::filesystem::path lock = TestHome::instance().databaseFile().string() + ".lock";
    std::filesystem::remove(lock);
    std::filesystem::create_directory(lock);
    const std::string before = databaseBytes();
    archivetest::ReportedErrors reported;

    ASSERT_EQ(GetArchiveManager()->holdDatabase(), ArchiveManager::Hold::Unavailable);
    Sample sample = described(L"Measured unheld");
    EXPECT_EQ(GetSampleArchive()->storeSample(&sample), SampleArchive::kWaiting);
    ExceptionInfo error;
    error.reason = L"Raised unheld";
    EXPECT_NE(GetErrorArchive()->storeError(&error), 0);
    ArrayOfSamples read;
    GetSampleArchive()->retrieveSamples(&read, nullptr);
    EXPECT_EQ(read.GetSize(), 0);
    EXPECT_FALSE(GetArchiveManager()->mayChangeDatabase());
    EXPECT_TRUE(databaseBytes() == before) << "the file changed without the lock";
    EXPECT_FALSE(std::filesystem::exists(TestHome::instance().databaseFile().string() + "-wal"));
    EXPECT_EQ(upgradeState(), kOlder);

    std::filesystem::remove(lock);
    ASSERT_EQ(GetArchiveManager()->holdDatabase(), ArchiveManager::Hold::Held);
    EXPECT_TRUE(pumpUntil([] {
        auto connection = TestHome::instance().open();
        return storedDescriptions() == std::vector<std::wstring>{L"Measured unheld"} &&
               archivetest::countRows(connection, "SELECT COUNT(*) FROM Errors WHERE Reason = 'Raised unheld'") == 1;
    }));
    EXPECT_TRUE(GetArchiveManager()->mayChangeDatabase());
    EXPECT_EQ(upgradeState(), kUpgraded);
    EXPECT_EQ(journalMode(), "wal");
    EXPECT_EQ(noticesIn(reported.reasons()), 0u);

    // As the program's end: the next test's process may take the database.
    GetArchiveManager()->stopDatabaseThread();
    GetArchiveManager()->startDatabaseThread();
}

// Another program writes as this one first opens a file that lacks nothing: no upgrade is needed,
// none is said to have failed, and the result waits for the real cause, that program's lock.
TEST(SchemaUpgradeTest, AFileThatNeedsNoUpgradeIsToldAsLockedWhileAnotherProgramWrites) {
    TestHome::instance().recreateDatabase();
    archivetest::ReportedErrors reported;
    auto otherProgram = TestHome::instance().open();
    otherProgram.execute("BEGIN IMMEDIATE");
    ASSERT_EQ(GetArchiveManager()->holdDatabase(), ArchiveManager::Hold::Held);
    Sample sample = described(L"Measured beside a writer");
    sample.sampleGuid = Guid::create();
    ASSERT_EQ(GetSampleArchive()->storeSample(&sample), SampleArchive::kWaiting);
    const std::wstring why = GetSampleArchive()->whyItWaits(sample.sampleGuid);
    EXPECT_NE(why.find(L"another program keeps the database locked"), std::wstring::npos)
        << platform::format::wideToUtf8(why);
    EXPECT_EQ(noticesIn(reported.reasons()), 0u)
        << "a file that needs nothing was said not to be brought up to date";

    otherProgram.execute("ROLLBACK");
    EXPECT_TRUE(pumpUntil(
        [] { return storedDescriptions() == std::vector<std::wstring>{L"Measured beside a writer"}; }));
    EXPECT_EQ(noticesIn(reported.reasons()), 0u);
    GetArchiveManager()->stopDatabaseThread();
    GetArchiveManager()->startDatabaseThread();
}

// Both ways an upgrade of the held file fails (the disk without room for the new index, another
// program writing past the busy time-out): said once, nothing written meanwhile (results wait), and
// done once the cause is gone, before the results are stored. Each runs in a program of its own.
TEST(SchemaUpgradeTest, AFailedUpgradeIsSaidOnceAndDoneOnceTheCauseIsGone) {
    const struct {
        const char* way;
        const char* why;
    } ways[] = {
        {"other-writer", "another program keeps the database locked"},
        // Last: where no small disk can be mounted, the test skips it alone.
        {"no-room", "the disk of the database is full"},
    };
    for (const auto& [way, why] : ways) {
        SCOPED_TRACE(way);
        const std::string waits = std::string("waits to be stored: ") + why;
        const std::vector<std::string> expected = {
            "first: waiting", waits, "second: waiting", waits, "notices: 1",
            "The database " + TestHome::instance().databaseFile().string() +
                " could not be brought up to date for this release: " + why +
                ". Until it is, ORVANTA changes nothing in it: results wait beside it and are stored once it is "
                "done. ORVANTA tries again by itself.",
            "freed rowids tables: 0", "rowid triggers: 0", "errors index: 0", "links of rows gone: 1",
            "tries: one per retry period", "stored: First Second", "notices: 1", "freed rowids tables: 1",
            "rowid triggers: 4", "errors index: 1", "links of rows gone: 0"};
        ChildProcess child({"upgrade-blocked", way, "{fd}"}, true);
        std::vector<std::string> lines;
        while (auto line = child.readLine(std::chrono::steady_clock::now() + 120s))
            lines.push_back(*line);
        EXPECT_EQ(child.wait(), 0);
        ASSERT_FALSE(lines.empty());
        if (lines[0].starts_with("skip: "))
            GTEST_SKIP() << "no small file system can be mounted here (" << lines[0].substr(6)
                         << "); CI runs this as the superuser";
        EXPECT_EQ(lines, expected);
    }
}

// The upgrade's tries, by the read of what the file holds that each begins with, on every
// connection of the process.
std::atomic<int> g_upgradeTries{0};

int countUpgradeTry(unsigned, void*, void*, void* sql) {
    if (std::string_view(static_cast<const char*>(sql)) ==
        "SELECT name FROM sqlite_master WHERE type IN ('table', 'index', 'trigger')")
        ++g_upgradeTries;
    return 0;
}

int traceUpgradeTries(sqlite3* connection, const char**, const sqlite3_api_routines*) {
    return sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, countUpgradeTry, nullptr);
}

// The program whose upgrade meets the cause: the disk the outer child filled, or a write transaction
// of another connection. Its lines go to fd.
int upgradeBlockedProgram(const std::string& way, int fd) {
    const std::filesystem::path directory = TestHome::instance().databaseDirectory();
    archivetest::ReportedErrors reported;
    std::optional<db::Connection> otherWriter;
    if (way == "other-writer") {
        otherWriter.emplace(TestHome::instance().databaseFile());
        otherWriter->execute("BEGIN IMMEDIATE");
    }
    if (GetArchiveManager()->holdDatabase() != ArchiveManager::Hold::Held)
        return 3;
    for (const wchar_t* name : {L"First", L"Second"}) {
        Sample sample = described(name);
        sample.sampleGuid = Guid::create();
        const int answer = GetSampleArchive()->storeSample(&sample);
        archivetest::writeLine(fd, std::string(name == std::wstring(L"First") ? "first: " : "second: ") +
                                       (answer == SampleArchive::kWaiting ? "waiting" : "stored"));
        archivetest::writeLine(fd, platform::format::wideToUtf8(GetSampleArchive()->whyItWaits(sample.sampleGuid)));
    }
    if (!pumpUntil([&] { return noticesIn(reported.reasons()) > 0; }))
        return 4;
    archivetest::writeLine(fd, "notices: " + std::to_string(noticesIn(reported.reasons())));
    for (const std::wstring& reason : reported.reasons())
        if (reason.find(kNotice) != std::wstring::npos)
            archivetest::writeLine(fd, platform::format::wideToUtf8(reason));
    for (const std::string& line : upgradeState())
        archivetest::writeLine(fd, line);

    // Requests one after the other try the upgrade once per retry period, not each: on a full disk
    // each try builds an index of the whole table before it fails.
    constexpr int kRequests = 10;
    const int triesBefore = g_upgradeTries;
    const auto requestsBegin = std::chrono::steady_clock::now();
    for (int i = 0; i < kRequests; ++i) {
        ArrayOfSamples read;
        GetSampleArchive()->retrieveSamples(&read, nullptr);
    }
    const auto periods = (std::chrono::steady_clock::now() - requestsBegin) / 3s;
    const int tries = g_upgradeTries - triesBefore;
    archivetest::writeLine(fd, tries <= 1 + int(periods) ? "tries: one per retry period"
                                                         : "tries: " + std::to_string(tries) + " in " +
                                                               std::to_string(kRequests) + " requests");

    if (otherWriter)
        otherWriter.reset(); // rolled back
    else
        platform::test::SmallDisk::giveBack(directory);
    if (!pumpUntil([] { return storedDescriptions().size() == 2; }))
        return 5;
    std::string stored = "stored:";
    for (const std::wstring& description : storedDescriptions())
        stored += " " + std::string(description.begin(), description.end());
    archivetest::writeLine(fd, stored);
    platform::messages::pumpMessages();
    archivetest::writeLine(fd, "notices: " + std::to_string(noticesIn(reported.reasons())));
    for (const std::string& line : upgradeState())
        archivetest::writeLine(fd, line);
    GetArchiveManager()->stopDatabaseThread();
    return 0;
}

int upgradeChild(int argc, char** argv) {
    const std::string mode = argv[2];
    if (argc < 5)
        return 64;
    const std::string way = argv[3];
    const int fd = std::atoi(argv[4]);
    if (mode == "upgrade-blocked-program") {
        // Before the database thread opens its connection.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(traceUpgradeTries));
        TestHome::instance();
        return upgradeBlockedProgram(way, fd);
    }
    // Before any thread: a disk of its own, in mounts of its own, over the database's folder.
    const std::filesystem::path directory = std::filesystem::path(std::getenv("ARCHIVE_TEST_HOME")) / "db";
    if (way == "no-room")
        for (const std::string& why : {platform::test::SmallDisk::enterPrivateMounts(),
                                       platform::test::SmallDisk::mount(directory, 8 << 20)}) {
            if (!why.empty()) {
                archivetest::writeLine(fd, "skip: " + why);
                return 0;
            }
        }
    TestHome::instance().recreateDatabase();
    // Enough rows that their index takes far more than the room left.
    makeOlderFile(20000);
    if (way == "no-room") {
        platform::test::SmallDisk::fill(directory);
        platform::test::SmallDisk::giveBack(directory, 40 << 10);
    }
    ChildProcess program({"upgrade-blocked-program", way, "{fd}"}, true);
    while (auto line = program.readLine(std::chrono::steady_clock::now() + 120s))
        archivetest::writeLine(fd, *line);
    return program.wait();
}

const archivetest::ChildMode kUpgradeModes({"upgrade-blocked", "upgrade-blocked-program"}, upgradeChild);

} // namespace schemaupgradetest
