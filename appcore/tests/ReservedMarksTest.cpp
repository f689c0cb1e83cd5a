// The marks kept for the next start in room set aside ahead: written, replaced and cleared in place;
// a slot cut short counts as free; and on a disk that filled up for real, a mark is still written,
// outlives a kill of its program, and is cleared, all without a byte of new room.

#include "appcore/common/ReservedMarks.h"
#include "ArchiveTestSupport.h"
#include "platform/system/tests/SmallDisk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using namespace std::chrono_literals;
using APPCORE::ReservedMarks;
using archivetest::ChildProcess;

// ORVANTA_HOME pointed at a folder of the test's for its scope.
class DataFolderScope {
public:
    explicit DataFolderScope(const std::filesystem::path& folder) : m_old(std::getenv("ORVANTA_HOME")) {
        std::filesystem::create_directories(folder);
        setenv("ORVANTA_HOME", folder.c_str(), 1);
    }
    ~DataFolderScope() { setenv("ORVANTA_HOME", m_old.c_str(), 1); }

private:
    std::string m_old;
};

TEST(ReservedMarksTest, MarksAreWrittenReplacedAndClearedInTheirRoom) {
    const std::filesystem::path folder = archivetest::TestHome::instance().folder() / "marks";
    std::filesystem::remove_all(folder);
    const DataFolderScope scope(folder);
    ReservedMarks marks;
    const std::filesystem::path file = folder / ReservedMarks::kFileName;
    // Looking for a mark, or clearing one, makes no file.
    EXPECT_EQ(marks.find("Kind", L"toluene"), std::nullopt);
    EXPECT_TRUE(marks.clear("Kind", L"toluene"));
    EXPECT_FALSE(std::filesystem::exists(file));
    ASSERT_TRUE(marks.prepare());
    EXPECT_EQ(std::filesystem::file_size(file), ReservedMarks::kSlotSize * ReservedMarks::kSlots)
        << "the whole room is set aside at once";

    EXPECT_EQ(marks.find("Kind", L"toluene"), std::nullopt);
    ASSERT_TRUE(marks.set("Kind", L"toluene", L""));
    ASSERT_TRUE(marks.set("Kind", L"TLX\\COM1:1\\Tray 1", L"4 (Ölprobe\t7)"));
    ASSERT_TRUE(marks.set("Other", L"toluene", L"x"));
    EXPECT_EQ(marks.find("Kind", L"toluene"), std::optional<std::wstring>(L""));
    EXPECT_EQ(marks.find("Kind", L"TLX\\COM1:1\\Tray 1"), std::optional<std::wstring>(L"4 (Ölprobe 7)"));
    EXPECT_EQ(marks.find("Kind", L"Toluene"), std::nullopt) << "keys compare as they are";
    ASSERT_TRUE(marks.set("Kind", L"TLX\\COM1:1\\Tray 1", L"5"));
    EXPECT_EQ(marks.find("Kind", L"TLX\\COM1:1\\Tray 1"), std::optional<std::wstring>(L"5"));

    // Another program of the data folder reads them, and clears them for all.
    {
        ReservedMarks other;
        EXPECT_EQ(other.find("Other", L"toluene"), std::optional<std::wstring>(L"x"));
        ASSERT_TRUE(other.clear("Other", L"toluene"));
    }
    EXPECT_EQ(marks.find("Other", L"toluene"), std::nullopt);
    EXPECT_EQ(marks.find("Kind", L"toluene"), std::optional<std::wstring>(L""));
    EXPECT_EQ(std::filesystem::file_size(file), ReservedMarks::kSlotSize * ReservedMarks::kSlots);

    // A slot a power loss cut short fails its check: it holds no mark and takes the next one.
    {
        const int fd = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "0", 1, 12), 1); // within the first slot's kind
        ::close(fd);
    }
    EXPECT_EQ(marks.find("Kind", L"toluene"), std::nullopt);
    // Every slot taken: one more is refused, and a clear makes room.
    for (std::size_t i = 0; marks.set("Many", std::to_wstring(i), L""); ++i)
        ASSERT_LT(i, ReservedMarks::kSlots);
    EXPECT_FALSE(marks.set("Kind", L"toluene", L""));
    EXPECT_FALSE(marks.set("Kind", std::wstring(ReservedMarks::kSlotSize, L'k'), L""))
        << "too long for a slot";
    ASSERT_TRUE(marks.clear("Many", L"0"));
    EXPECT_TRUE(marks.set("Kind", L"toluene", L""));
    EXPECT_EQ(std::filesystem::file_size(file), ReservedMarks::kSlotSize * ReservedMarks::kSlots);
}

// The program in its own process on a full disk: a mark, then the kill.
int markOnAFullDisk(const std::filesystem::path& folder, int fd) {
    const DataFolderScope scope(folder);
    ReservedMarks& marks = ReservedMarks::instance();
    if (!marks.prepare())
        return 2;
    platform::test::SmallDisk::fill(folder);
    // The disk takes nothing more.
    const int probe = ::open((folder / "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool full = probe < 0 || ::write(probe, "x", 1) != 1;
    if (probe >= 0)
        ::close(probe);
    archivetest::writeLine(fd, std::string("full: ") + (full ? "yes" : "no"));
    archivetest::writeLine(fd, std::string("set: ") +
                                   (marks.set("Unwashed Tube", L"TLX\\COM1:1\\Tray 1", L"4 (D4)") &&
                                            marks.set("Lost Solvent Blank", L"tol", L"")
                                        ? "yes"
                                        : "no"));
    ::raise(SIGKILL);
    return 0;
}

// The next program, the disk still full: finds the marks and clears one.
int readOnAFullDisk(const std::filesystem::path& folder, int fd) {
    const DataFolderScope scope(folder);
    ReservedMarks& marks = ReservedMarks::instance();
    const auto say = [&](const std::string& name, const std::optional<std::wstring>& value) {
        archivetest::writeLine(
            fd, name + ": " + (value ? "'" + std::string(value->begin(), value->end()) + "'" : "none"));
    };
    say("tube", marks.find("Unwashed Tube", L"TLX\\COM1:1\\Tray 1"));
    say("blank", marks.find("Lost Solvent Blank", L"tol"));
    archivetest::writeLine(fd, std::string("cleared: ") +
                                   (marks.clear("Lost Solvent Blank", L"tol") ? "yes" : "no"));
    say("blank", marks.find("Lost Solvent Blank", L"tol"));
    return 0;
}

int smallDiskMarks(int fd) {
    // Before any thread of the program: the mounts are the process's own.
    const std::filesystem::path folder =
        std::filesystem::path(std::getenv("ARCHIVE_TEST_HOME")) / "small-home";
    std::filesystem::create_directories(folder);
    for (const std::string& why : {platform::test::SmallDisk::enterPrivateMounts(),
                                   platform::test::SmallDisk::mount(folder, 1 << 20)}) {
        if (!why.empty()) {
            archivetest::writeLine(fd, "skip: " + why);
            return 0;
        }
    }
    {
        ChildProcess first({"marks-set", folder.string(), "{fd}"}, true);
        while (auto line = first.readLine(std::chrono::steady_clock::now() + 60s))
            archivetest::writeLine(fd, *line);
        archivetest::writeLine(fd, "ended: " + std::to_string(first.wait()));
    }
    ChildProcess next({"marks-read", folder.string(), "{fd}"}, true);
    while (auto line = next.readLine(std::chrono::steady_clock::now() + 60s))
        archivetest::writeLine(fd, *line);
    archivetest::writeLine(fd, "next ended: " + std::to_string(next.wait()));
    platform::test::SmallDisk::unmount(folder);
    return 0;
}

TEST(ReservedMarksTest, OnADiskThatFilledUpForRealAMarkIsKeptThroughAKillAndCleared) {
    ChildProcess scenario({"marks-small-disk", "{fd}"}, true);
    std::vector<std::string> lines;
    while (auto line = scenario.readLine(std::chrono::steady_clock::now() + 120s))
        lines.push_back(*line);
    ASSERT_EQ(scenario.wait(), 0);
    ASSERT_FALSE(lines.empty());
    if (lines[0].starts_with("skip: "))
        GTEST_SKIP() << "no small file system can be mounted here (" << lines[0].substr(6)
                     << "); CI runs this as the superuser";
    EXPECT_EQ(lines, (std::vector<std::string>{"full: yes", "set: yes", "ended: 137", "tube: '4 (D4)'",
                                               "blank: ''", "cleared: yes", "blank: none", "next ended: 0"}));
}

int reservedMarksChild(int argc, char** argv) {
    const std::string mode = argv[2];
    if (mode == "marks-small-disk" && argc > 3)
        return smallDiskMarks(std::atoi(argv[3]));
    if (mode == "marks-set" && argc > 4)
        return markOnAFullDisk(argv[3], std::atoi(argv[4]));
    if (mode == "marks-read" && argc > 4)
        return readOnAFullDisk(argv[3], std::atoi(argv[4]));
    return 64;
}

const archivetest::ChildMode kReservedMarksModes({"marks-small-disk", "marks-set", "marks-read"},
                                                 reservedMarksChild);

} // namespace
