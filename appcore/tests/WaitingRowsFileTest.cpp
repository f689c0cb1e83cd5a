// The file of rows waiting for the database: its lines read back exactly under any locale, the
// lines of older files are read, and whatever stands at its path is either taken as a file of rows
// or left exactly as it is.
#include "appcore/database/WaitingRowsFile.h"

#include "platform/system/Crc32.h"
#include "platform/system/tests/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace db = platform::database;
using APPCORE::WaitingRowsFile;

constexpr std::size_t kRoom = 64 * 1024;

// LC_ALL of the process for the life of the object, as the program takes it from the user.
class ProcessLocale {
public:
    explicit ProcessLocale(const char* name) : m_previous(std::setlocale(LC_ALL, nullptr)) {
        if (std::strcmp(name, platform::numbers::test::kDecimalCommaLocale) == 0)
            platform::numbers::test::requireDecimalCommaLocale();
        m_set = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ProcessLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool set() const { return m_set; }

private:
    std::string m_previous;
    bool m_set = false;
};

WaitingRowsFile::Entry numberedEntry(int i) {
    return {"2024-02-03 04:05:0" + std::to_string(i) + ".250",
            {db::kNull, std::int64_t{i}, std::numeric_limits<std::int64_t>::min(), 3.001 + i, 0.1 + i / 3.0,
             -1e-300, 5e-324, std::numeric_limits<double>::max(), -std::numeric_limits<double>::infinity(),
             std::string("tab\there, line\nbreak, back\\slash, nul\0byte, \xc3\xa9\xd0\xb6 ", 47) + std::to_string(i),
             std::wstring(L"wide \u00e9")}};
}

// What reading gives back: wide text comes back as UTF-8.
WaitingRowsFile::Entry asRead(WaitingRowsFile::Entry entry) {
    for (db::Value& value : entry.values)
        if (std::holds_alternative<std::wstring>(value))
            value = std::string("wide \xc3\xa9");
    return entry;
}

void expectSame(const WaitingRowsFile::Entry& got, const WaitingRowsFile::Entry& expected) {
    EXPECT_EQ(got.since, expected.since);
    EXPECT_EQ(got.values, expected.values);
}

// A line as an older release wrote it: reals with "%a" under the process's locale.
std::string olderLine(double real) {
    char number[64];
    std::snprintf(number, sizeof number, "%a", real);
    const std::string body = std::string("2020-01-02 03:04:05\tI7\tR") + number + "\tTold";
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", unsigned(platform::crc32(body)));
    return std::string(crc) + "\t" + body + "\n";
}

TEST(WaitingRowsFileTest, LinesReadBackExactlyWhateverLocaleWroteOrReadsThem) {
    const struct {
        const char* writer;
        const char* reader;
    } cases[] = {{"fr_FR.UTF-8", "C"}, {"C", "fr_FR.UTF-8"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " -> " + c.reader);
        std::string text;
        {
            ProcessLocale locale(c.writer);
            ASSERT_TRUE(locale.set()) << "no locale " << c.writer;
            text = WaitingRowsFile::line(numberedEntry(1));
        }
        ProcessLocale locale(c.reader);
        ASSERT_TRUE(locale.set()) << "no locale " << c.reader;
        ASSERT_EQ(text.back(), '\n');
        WaitingRowsFile::Entry read;
        ASSERT_TRUE(WaitingRowsFile::parse(std::string_view(text).substr(0, text.size() - 1), read)) << text;
        expectSame(read, asRead(numberedEntry(1)));
    }
}

// Each line has a number of its own, which reads back with it; a line of an older file has none.
TEST(WaitingRowsFileTest, EachLineHasItsOwnNumber) {
    const WaitingRowsFile::Entry first = numberedEntry(1), second = numberedEntry(1);
    EXPECT_GT(first.id, 0);
    EXPECT_NE(first.id, second.id);
    for (const std::int64_t id : {std::int64_t{1}, first.id, std::numeric_limits<std::int64_t>::max()}) {
        WaitingRowsFile::Entry entry = numberedEntry(2);
        entry.id = id;
        const std::string text = WaitingRowsFile::line(entry);
        WaitingRowsFile::Entry read;
        ASSERT_TRUE(WaitingRowsFile::parse(std::string_view(text).substr(0, text.size() - 1), read)) << text;
        EXPECT_EQ(read.id, id);
        expectSame(read, asRead(entry));
    }
}

TEST(WaitingRowsFileTest, LinesOfOlderReleasesAreRead) {
    // Under a decimal comma the older releases wrote "0x1,8p+1"; under C "0x1.8p+1".
    for (const char* writer : {"C", "fr_FR.UTF-8"}) {
        for (const double real : {3.001, -0.1, 1e-310}) {
            SCOPED_TRACE(std::string(writer) + " " + std::to_string(real));
            std::string text;
            {
                ProcessLocale locale(writer);
                ASSERT_TRUE(locale.set());
                text = olderLine(real);
            }
            WaitingRowsFile::Entry read;
            ASSERT_TRUE(WaitingRowsFile::parse(std::string_view(text).substr(0, text.size() - 1), read)) << text;
            const std::vector<db::Value> expected{std::int64_t{7}, real, std::string("old")};
            EXPECT_EQ(read.values, expected);
            EXPECT_EQ(read.id, 0);
        }
    }
}

std::string contentOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Only for the user, as the program makes its files.
void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
}

// What stands at a path, to tell that it was left as it was.
struct Standing {
    bool exists = false;
    mode_t mode = 0;
    off_t size = 0;
    std::string bytes;
    bool operator==(const Standing&) const = default;
};

Standing standingAt(const fs::path& path) {
    struct stat status {};
    Standing standing;
    if (::lstat(path.c_str(), &status) != 0)
        return standing;
    standing = {true, status.st_mode, status.st_size, {}};
    if (S_ISREG(status.st_mode))
        standing.bytes = contentOf(path);
    return standing;
}

class WaitingRowsFileStatesTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "waiting-rows-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::permissions(m_folder / "samples.mdb.waiting", fs::perms::owner_all, ignored);
        fs::remove_all(m_folder, ignored);
    }

    fs::path file() const { return m_folder / "samples.mdb.waiting"; }

    // Rows as this program writes them: appended into the room.
    std::string writtenRows(int count) {
        const fs::path scratch = m_folder / "scratch";
        {
            WaitingRowsFile rows(scratch, kRoom);
            rows.take();
            for (int i = 0; i < count; ++i)
                EXPECT_GE(rows.append(numberedEntry(i)), 0);
        }
        std::string bytes = contentOf(scratch);
        fs::remove(scratch);
        return bytes;
    }

    fs::path m_folder;
};

std::vector<fs::path> damagedCopiesIn(const fs::path& folder) {
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("samples.mdb.waiting.damaged-"))
            copies.push_back(entry.path());
    return copies;
}

// A file of rows is taken with its rows; its damaged lines are kept beside it byte for byte and left
// out, and a row appended after a line cut short reads back whole.
TEST_F(WaitingRowsFileStatesTest, AFileOfRowsIsTakenAndItsDamagedLinesKeptBeside) {
    const std::string two = writtenRows(2);
    const std::string whole = two.substr(0, two.find_last_not_of('\0') + 1);
    const std::string third = WaitingRowsFile::line(numberedEntry(2));
    const std::string cut = third.substr(0, third.size() / 2);
    const std::string room(4096, '\0');
    const struct {
        const char* name;
        std::string bytes;
        std::size_t rows;
        std::string damaged; // the copy kept beside
    } cases[] = {
        {"no file", "", 0, ""},
        {"rows and room", two, 2, ""},
        {"an older release's file: no room, hexadecimal reals", olderLine(3.001) + olderLine(-2.5), 2, ""},
        {"the last line cut short", whole + cut, 2, cut},
        {"a line cut short in the room", whole + cut + room, 2, cut},
        {"a line cut short by a hole of room", whole + cut + std::string(7, '\0') + "tail\n" + third, 3,
         cut + std::string(7, '\0') + "tail\n"},
        {"a damaged line between rows", olderLine(1) + "0badc0de\tnot a row\n" + olderLine(2), 2,
         "0badc0de\tnot a row\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const fs::path& copy : damagedCopiesIn(m_folder))
            fs::remove(copy);
        fs::remove(file());
        if (std::string(c.name) != "no file")
            writeFile(file(), c.bytes);
        {
            WaitingRowsFile rows(file(), kRoom);
            const WaitingRowsFile::Taken taken = rows.take();
            EXPECT_EQ(taken.refusal, WaitingRowsFile::Refusal::None);
            EXPECT_EQ(taken.entries.size(), c.rows);
            EXPECT_EQ(taken.damagedLines, c.damaged.empty() ? 0u : 1u);
            const std::vector<fs::path> copies = damagedCopiesIn(m_folder);
            if (c.damaged.empty()) {
                EXPECT_TRUE(copies.empty());
            } else {
                ASSERT_EQ(copies.size(), 1u);
                EXPECT_EQ(taken.damagedKeptAs, copies[0]);
                EXPECT_EQ(contentOf(copies[0]), c.damaged);
            }
            // Room set aside ahead of the rows, only for the program's user.
            struct stat status {};
            ASSERT_EQ(::stat(file().c_str(), &status), 0);
            EXPECT_GE(std::size_t(status.st_size), kRoom);
            EXPECT_EQ(status.st_mode & 0777, 0600u);
            EXPECT_GE(rows.append(numberedEntry(9)), 0);
        }
        // The row appended reads back whole, after the others; the damage is gone from the file.
        WaitingRowsFile again(file(), kRoom);
        const WaitingRowsFile::Taken taken = again.take();
        EXPECT_EQ(taken.damagedLines, 0u);
        ASSERT_EQ(taken.entries.size(), c.rows + 1);
        expectSame(taken.entries.back(), asRead(numberedEntry(9)));
    }
}

// Rows marked stored are left out by every later take, a mark a crash tore included, and the file is
// written anew without them; once no row is left unmarked, the rows' bytes are room again.
TEST_F(WaitingRowsFileStatesTest, RowsMarkedStoredAreNeverTakenAgain) {
    std::vector<off_t> lines;
    std::vector<WaitingRowsFile::Entry> entries;
    {
        WaitingRowsFile rows(file(), kRoom);
        rows.take();
        for (int i = 0; i < 4; ++i) {
            entries.push_back(numberedEntry(i));
            lines.push_back(rows.append(entries.back()));
        }
        EXPECT_TRUE(rows.markStored({lines[0], lines[2]}));
    }
    {
        // One dash of the eight of a mark.
        std::fstream torn(file(), std::ios::binary | std::ios::in | std::ios::out);
        torn.seekp(lines[3] + 5);
        torn.put('-');
    }
    WaitingRowsFile rows(file(), kRoom);
    const WaitingRowsFile::Taken taken = rows.take();
    ASSERT_EQ(taken.entries.size(), 1u);
    expectSame(taken.entries[0], asRead(numberedEntry(1)));
    EXPECT_EQ(taken.entries[0].id, entries[1].id) << "the file written anew lost the line's number";
    EXPECT_EQ(taken.damagedLines, 0u);
    EXPECT_TRUE(damagedCopiesIn(m_folder).empty());
    EXPECT_EQ(taken.lines, std::vector<off_t>{0}) << "the marked lines stayed in the file";

    EXPECT_TRUE(rows.markStored(taken.lines));
    const std::string bytes = contentOf(file());
    EXPECT_EQ(bytes.find_first_not_of('\0'), std::string::npos);
    EXPECT_GE(bytes.size(), kRoom);
    EXPECT_EQ(WaitingRowsFile(file(), kRoom).take().entries.size(), 0u);
}

// The room of a large backlog goes back to the disk once its rows are stored, and as the file is
// taken; the room kept ahead stays set aside.
TEST_F(WaitingRowsFileStatesTest, TheRoomOfABacklogGoesBackOnceItsRowsAreStored) {
    const auto sizeOf = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(file().c_str(), &status), 0);
        return std::pair{off_t(status.st_size), off_t(status.st_blocks) * 512};
    };
    {
        WaitingRowsFile rows(file(), kRoom);
        rows.take();
        std::vector<off_t> lines;
        for (int i = 0; i < 40; ++i) {
            WaitingRowsFile::Entry entry = numberedEntry(i);
            entry.values.push_back(std::string(100'000, 'x'));
            lines.push_back(rows.append(entry));
        }
        ASSERT_GT(sizeOf().first, off_t(4'000'000));
        ASSERT_TRUE(rows.markStored({lines.begin(), lines.end() - 1}));
        EXPECT_GT(sizeOf().first, off_t(4'000'000)) << "given back while a row waits";
        ASSERT_TRUE(rows.markStored({lines.back()}));
        const auto [size, allocated] = sizeOf();
        EXPECT_EQ(size, off_t(kRoom));
        EXPECT_GE(allocated, off_t(kRoom)) << "the room kept ahead is no longer set aside";
        EXPECT_GE(rows.append(numberedEntry(1)), 0);
    }
    // As a file is found at the start: its rows are kept, and the room past them is the reserve.
    const std::string two = writtenRows(2);
    const std::string rows = two.substr(0, two.find_last_not_of('\0') + 1);
    const struct {
        const char* name;
        std::string bytes;
        std::size_t rows;
        off_t size;
    } cases[] = {
        {"every row stored, the room of a backlog left", std::string(4 << 20, '\0'), 0, off_t(kRoom)},
        {"rows waiting before the room of a backlog", rows + std::string(4 << 20, '\0'), 2,
         off_t(rows.size() + kRoom)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(file(), c.bytes);
        WaitingRowsFile taken(file(), kRoom);
        EXPECT_EQ(taken.take().entries.size(), c.rows);
        EXPECT_EQ(sizeOf().first, c.size);
    }
}

// Marks far apart, with unmarked rows between and megabytes of rows on either side, leave every other
// row exactly as it was; a line the file does not hold marks nothing.
TEST_F(WaitingRowsFileStatesTest, MarksLeaveTheRowsBetweenThemAsTheyWere) {
    const auto bigEntry = [](int i) {
        WaitingRowsFile::Entry entry = numberedEntry(i);
        entry.values.push_back(std::string(100'000 + i, char('a' + i % 26)));
        return entry;
    };
    constexpr int kRows = 40;
    std::vector<off_t> lines, marked;
    WaitingRowsFile rows(file(), kRoom);
    rows.take();
    for (int i = 0; i < kRows; ++i)
        lines.push_back(rows.append(bigEntry(i)));
    std::vector<int> left;
    for (int i = 0; i < kRows; ++i)
        (i % 3 == 1 || i == 10 || i == 11 ? marked.push_back(lines[std::size_t(i)]) : left.push_back(i));
    EXPECT_FALSE(rows.markStored({lines[0], lines.back() + (1 << 22)}));
    EXPECT_TRUE(rows.markStored({marked.rbegin(), marked.rend()})); // in any order
    const WaitingRowsFile::Taken taken = WaitingRowsFile(file(), kRoom).take();
    ASSERT_EQ(taken.entries.size(), left.size());
    for (std::size_t i = 0; i < left.size(); ++i)
        expectSame(taken.entries[i], asRead(bigEntry(left[i])));
}

// Whatever else stands at the path is named and left exactly as it is; nothing is read through it.
TEST_F(WaitingRowsFileStatesTest, WhatIsNoFileOfTheUsersIsLeftAsItIs) {
    const fs::path outside = m_folder / "outside.txt";
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        WaitingRowsFile::Refusal refusal;
    } cases[] = {
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, WaitingRowsFile::Refusal::Fifo},
        {"a symbolic link to a file outside",
         [&](const fs::path& p) {
             writeFile(outside, olderLine(1));
             fs::create_symlink(outside, p);
         },
         WaitingRowsFile::Refusal::SymbolicLink},
        {"a symbolic link to an endless device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         WaitingRowsFile::Refusal::SymbolicLink},
        {"a dangling symbolic link", [&](const fs::path& p) { fs::create_symlink(m_folder / "nowhere", p); },
         WaitingRowsFile::Refusal::SymbolicLink},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, WaitingRowsFile::Refusal::Folder},
        {"a file the program may not read",
         [](const fs::path& p) {
             writeFile(p, olderLine(1));
             // The superuser reads any file: one of another user stands for it then.
             if (::geteuid() == 0)
                 ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
             else
                 fs::permissions(p, fs::perms::none);
         },
         ::geteuid() == 0 ? WaitingRowsFile::Refusal::OtherUsers : WaitingRowsFile::Refusal::Unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ignored;
        fs::permissions(file(), fs::perms::owner_all, ignored);
        fs::remove_all(file());
        c.make(file());
        const Standing before = standingAt(file());
        const Standing outsideBefore = standingAt(outside);
        WaitingRowsFile rows(file(), kRoom);
        const WaitingRowsFile::Taken taken = rows.take();
        EXPECT_EQ(taken.refusal, c.refusal);
        EXPECT_TRUE(taken.entries.empty());
        EXPECT_FALSE(rows.isOpen());
        EXPECT_LT(rows.append(numberedEntry(1)), 0);
        EXPECT_FALSE(rows.markStored({0}));
        EXPECT_EQ(standingAt(file()), before);
        EXPECT_EQ(standingAt(outside), outsideBefore);
    }
}

} // namespace
