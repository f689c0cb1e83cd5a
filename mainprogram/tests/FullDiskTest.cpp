// The built program on a data folder whose disk fills up for real: the database, the files beside
// it and the exception log all meet the full disk. Results measured then wait in the room the file
// of waiting rows set aside, outlive the program's orderly end, and are stored once by the next
// start with room; so is the record of the tray's abort. Lines the exception log kept while its disk
// was full are written once the disk has room, while the program runs.
//
// The disk is a small tmpfs in a mount namespace of this test's own (SmallDisk.h); where none can be
// had, the test says so and skips. It runs as the superuser in CI.

#include "ModuleHome.h"
#include "ProgramRun.h"

#include "platform/database/DatabaseError.h"
#include "platform/system/tests/ScopedEnv.h"
#include "platform/system/tests/SmallDisk.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace programrun;

namespace {

constexpr char kModule[] = "orvanta_session_instruments";
constexpr wchar_t kAbortedReason[] = L"Tray 1 (COM1, TLX-1) aborted at the end of the session";
constexpr std::size_t kDiskBytes = 24 << 20;
// A line of the exception log on a row's wait takes half a kilobyte and more; a block of the disk
// holds 4.
constexpr int kRowsOnAFullLog = 8;

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Waits for the condition, looking again every few milliseconds; false once the deadline passed.
bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The rows the file of waiting rows holds: its lines before the room kept ahead.
std::size_t rowsWaitingIn(const fs::path& file) {
    std::string bytes = contentOf(file);
    bytes.resize(bytes.find_last_not_of('\0') == std::string::npos ? 0 : bytes.find_last_not_of('\0') + 1);
    return std::size_t(std::count(bytes.begin(), bytes.end(), '\n'));
}

// Whether the program said it kept the exception log's line of the Errors record of sample n's wait
// (the log's disk refusing it too).
bool logKeptRecordOf(const fs::path& programErrors, int n) {
    const std::string sample = "Stored " + std::to_string(n);
    std::istringstream lines(contentOf(programErrors));
    for (std::string line; std::getline(lines, line);) {
        if (line.find("cannot write the exception log") == std::string::npos ||
            line.find("Errors table") == std::string::npos)
            continue;
        for (auto at = line.find(sample); at != std::string::npos; at = line.find(sample, at + 1)) {
            const auto after = at + sample.size();
            if (after == line.size() || !std::isdigit(static_cast<unsigned char>(line[after])))
                return true;
        }
    }
    return false;
}

// Asks the module's running tray to store sample n, and waits for what the archive made of it.
std::string store(const fs::path& home, int n, const fs::path& programErrors) {
    std::ofstream(home / ("store-" + std::to_string(n)));
    const std::string said = "stored " + std::to_string(n) + ": ";
    std::string answer;
    waitFor([&] {
        const std::string text = contentOf(programErrors);
        const auto at = text.find(said);
        if (at == std::string::npos || text.find('\n', at) == std::string::npos)
            return false;
        answer = text.substr(at + said.size(), text.find('\n', at) - at - said.size());
        return true;
    });
    return answer;
}

// A small disk of the test's own with a data folder on it whose module stores samples on request;
// what the program says goes to a file apart from it.
class FullDiskTest : public testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = platform::test::SmallDisk::enterPrivateMounts(); !why.empty())
            GTEST_SKIP() << "no small file system can be mounted here (" << why << "); CI runs this as the superuser";
        std::string pattern = (fs::temp_directory_path() / "orvanta-full-disk-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        disk = folder / "disk";
        fs::create_directory(disk);
        ASSERT_EQ(platform::test::SmallDisk::mount(disk, kDiskBytes), "");
        {
            const ScopedEnv onTheDisk("TMPDIR", disk.c_str());
            home = makeModuleHome(kModule, "home");
        }
        ASSERT_FALSE(home.empty());
        database = home / "database" / "samples.mdb";
        programErrors = folder / "program-errors.txt";
        environment = {"QT_QPA_PLATFORM=offscreen", "ORVANTA_HOME=" + home.string(), "ORVANTA_SESSION_STORES=1"};
    }
    void TearDown() override {
        if (folder.empty())
            return;
        ::umount2(disk.c_str(), MNT_DETACH);
        fs::remove_all(folder);
    }

    fs::path folder, disk, home, database, programErrors;
    std::vector<std::string> environment;
};

TEST_F(FullDiskTest, ResultsOnAFullDiskOutliveTheProgramsEndAndTheLogCatchesUp) {

    {
        ProgramRun run(outputFolder() / "orvanta", environment, {}, programErrors);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitForFile(home, "tray-running", run)) << "the tray never ran";
        platform::test::SmallDisk::fill(disk);
        for (int n = 1; n <= 2; ++n)
            EXPECT_EQ(store(home, n, programErrors), "waiting, on disk") << n;
        ASSERT_TRUE(run.signal(SIGTERM));
        EXPECT_EQ(run.wait(kDeadline), 0) << "not an orderly end";
    }
    EXPECT_EQ(rowsWaitingIn(database.string() + ".waiting"), 2u) << "the results did not outlive the program";
    platform::test::SmallDisk::giveBack(disk);
    EXPECT_TRUE(storedTexts(database, "SELECT Description FROM Samples").empty());

    // The first run's mark would let the test ask for a store before the next tray watches for it.
    fs::remove(home / "tray-running");
    {
        ProgramRun run(outputFolder() / "orvanta", environment, {}, programErrors);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitFor([&] { return storedTexts(database, "SELECT Description FROM Samples").size() == 2; }))
            << "the next start did not store them";
        ASSERT_TRUE(waitForFile(home, "tray-running", run)) << "the tray never ran";
        platform::test::SmallDisk::fill(disk);
        // The record of each row's wait goes into the exception log too (the Errors table refuses it
        // as well), once the log's disk takes it: more of them than the room left in the log's last
        // block.
        const auto said = [](int n) { return "\"Stored " + std::to_string(n) + "\" (KV 3.001) waits to be stored"; };
        for (int n = 3; n < 3 + kRowsOnAFullLog; ++n)
            EXPECT_EQ(store(home, n, programErrors), "waiting, on disk") << n;
        const std::string last = said(2 + kRowsOnAFullLog);
        // The database's thread stores a wait's Errors record after the store has answered: the disk
        // is given back once the last one met it full, or that record would go to the table instead.
        EXPECT_TRUE(waitFor([&] { return logKeptRecordOf(programErrors, 2 + kRowsOnAFullLog); }))
            << "the last row's Errors record never met the full disk";
        EXPECT_EQ(contentOf(home / "exceptions.log").find(last), std::string::npos) << "the full disk took the log";
        platform::test::SmallDisk::giveBack(disk);
        EXPECT_TRUE(waitFor([&] { return contentOf(home / "exceptions.log").find(last) != std::string::npos; }))
            << "the log kept its lines";
        const std::string log = contentOf(home / "exceptions.log");
        for (int n = 4; n < 3 + kRowsOnAFullLog; ++n)
            EXPECT_LT(log.find(said(n - 1)), log.find(said(n))) << n;
        EXPECT_TRUE(waitFor([&] {
            return storedTexts(database, "SELECT Description FROM Samples").size() == std::size_t(2 + kRowsOnAFullLog);
        }));
        ASSERT_TRUE(run.signal(SIGTERM));
        EXPECT_EQ(run.wait(kDeadline), 0) << "not an orderly end";
    }
    std::vector<std::wstring> stored;
    for (int n = 1; n < 3 + kRowsOnAFullLog; ++n)
        stored.push_back(L"Stored " + std::to_wstring(n));
    EXPECT_EQ(storedTexts(database, "SELECT Description FROM Samples ORDER BY rowid"), stored);
    EXPECT_EQ(rowsWaitingIn(database.string() + ".waiting"), 0u);
    // The abort at each end, the first kept on the full disk.
    const auto reasons = storedTexts(database, "SELECT Reason FROM Errors");
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), std::wstring(kAbortedReason)), 2);
    const std::string said = contentOf(programErrors);
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
}

// A start on a disk still full after the last run ended with results waiting: the database is said
// to be on a full disk, not to be unusable; the instruments start, a result measured meanwhile waits,
// and once the disk has room the rows are stored, once each, by the running program.
TEST_F(FullDiskTest, AStartOnAFullDiskGoesOnAndStoresOnceTheDiskHasRoom) {
    {
        ProgramRun run(outputFolder() / "orvanta", environment, {}, programErrors);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitForFile(home, "tray-running", run)) << "the tray never ran";
        platform::test::SmallDisk::fill(disk);
        EXPECT_EQ(store(home, 1, programErrors), "waiting, on disk");
        ASSERT_TRUE(run.signal(SIGTERM));
        EXPECT_EQ(run.wait(kDeadline), 0) << "not an orderly end";
    }
    fs::remove(home / "tray-running");
    // As an open that met the full disk leaves it: the log's index file cut to 3 bytes, so that the
    // next opener must extend it, which the disk refuses.
    std::ofstream(database.string() + "-shm", std::ios::binary | std::ios::trunc) << "abc";
    platform::test::SmallDisk::fill(disk);
    {
        ProgramRun run(outputFolder() / "orvanta", environment, {}, programErrors);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitForFile(home, "tray-running", run)) << "the instruments did not start";
        EXPECT_EQ(store(home, 2, programErrors), "waiting, on disk");
        platform::test::SmallDisk::giveBack(disk);
        // Read as another program would, which may meet the running one's write.
        const auto storedNow = [&] {
            try {
                return storedTexts(database, "SELECT Description FROM Samples").size();
            } catch (const platform::database::DatabaseError&) {
                return std::size_t(0);
            }
        };
        EXPECT_TRUE(waitFor([&] { return storedNow() == 2; })) << "the running program did not store them";
        EXPECT_TRUE(waitFor([&] { return rowsWaitingIn(database.string() + ".waiting") == 0; }));
        // Said as it is, with the free space, and kept in the log once the log's disk took it.
        const std::string full = "The disk that holds the database " + database.string() + " is full: ";
        EXPECT_TRUE(waitFor([&] { return contentOf(home / "exceptions.log").find(full) != std::string::npos; }));
        const std::string log = contentOf(home / "exceptions.log");
        const auto at = log.find(full);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(log[at + full.size()]))) << log.substr(at, 200);
        EXPECT_EQ(log.find("cannot be used"), std::string::npos) << log;
        ASSERT_TRUE(run.signal(SIGTERM));
        EXPECT_EQ(run.wait(kDeadline), 0) << "not an orderly end";
    }
    EXPECT_EQ(storedTexts(database, "SELECT Description FROM Samples ORDER BY rowid"),
              (std::vector<std::wstring>{L"Stored 1", L"Stored 2"}));
    const std::string said = contentOf(programErrors);
    EXPECT_EQ(said.find("Sanitizer"), std::string::npos) << said;
}

} // namespace
