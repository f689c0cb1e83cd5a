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

TEST(FullDiskTest, ResultsOnAFullDiskOutliveTheProgramsEndAndTheLogCatchesUp) {
    if (const std::string why = platform::test::SmallDisk::enterPrivateMounts(); !why.empty())
        GTEST_SKIP() << "no small file system can be mounted here (" << why << "); CI runs this as the superuser";
    std::string pattern = (fs::temp_directory_path() / "orvanta-full-disk-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path disk = folder / "disk";
    fs::create_directory(disk);
    ASSERT_EQ(platform::test::SmallDisk::mount(disk, kDiskBytes), "");
    // The data folder and its database on the small disk; what the program says, apart from it.
    fs::path home;
    {
        const ScopedEnv onTheDisk("TMPDIR", disk.c_str());
        home = makeModuleHome(kModule, "home");
    }
    ASSERT_FALSE(home.empty());
    const fs::path database = home / "database" / "samples.mdb";
    const fs::path programErrors = folder / "program-errors.txt";
    const std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "ORVANTA_HOME=" + home.string(),
                                               "ORVANTA_SESSION_STORES=1"};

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

    ::umount2(disk.c_str(), MNT_DETACH);
    fs::remove_all(folder);
}

} // namespace
