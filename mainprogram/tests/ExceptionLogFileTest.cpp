/*
 * Logs exceptions and plain texts to a real file and reads it back line by line. Each test points
 * ORVANTA_HOME at a temporary folder before it asks for the log's path, so the log and the checks
 * use the same file. A line is a time of 19 characters, two blanks and the text, which therefore
 * starts at index 21. The tests cover writing from several threads, joining the technical text
 * with the user message, and keeping lines while the disk refuses them.
 */
#include "mainprogram/ExceptionLogFile.h"

#include "platform/system/tests/ScopedEnv.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A file that cannot be opened gives an empty list, so the last test can poll with this. The
// newline ending the last line does not add an empty entry.
std::vector<std::string> lines(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);)
        all.push_back(line);
    return all;
}

TEST(ExceptionLogFileTest, EachLoggedExceptionIsAppendedWithItsTime) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path home = pattern;
    const ScopedEnv logHome("ORVANTA_HOME", home.c_str());
    ASSERT_EQ(ExceptionLogFile::path(), home / ExceptionLogFile::kFileName);

    ExceptionLogFile log;
    // This text ends in a newline, yet each exception must take exactly one line: four are
    // expected below, with no blank ones.
    HVXCMN::HVXHardwareException withMessage("COM3 : HVXSerialPort::write() failed.\n");
    withMessage << HVXCMN::tagUserMessage(L"COM3 : the port cannot be written to");
    const HVXCMN::HVXResourceException plain("ActionThread::run() : unable to acquire mutex");
    // From several threads at once: every line arrives whole.
    std::vector<std::thread> threads;
    // Odd numbers log the exception with a user message, even ones the plain one, two of each. The
    // cast gives both choices their common base by reference, and i is captured by value because
    // the loop goes on changing it while the threads run.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { log.logException(i % 2 ? static_cast<const HVXCMN::HVXException&>(withMessage) : plain); });
    for (auto& thread : threads)
        thread.join();

    const auto written = lines(ExceptionLogFile::path());
    ASSERT_EQ(written.size(), 4u);
    int withUserMessage = 0;
    for (const std::string& line : written) {
        SCOPED_TRACE(line);
        // "YYYY-MM-DDTHH:MM:SS  text"
        ASSERT_GT(line.size(), 21u);
        // The size check above keeps these positions in range: the date's first dash is at 4, the
        // T at 10, and the two blanks at 19 and 20.
        EXPECT_EQ(line[4], '-');
        EXPECT_EQ(line[10], 'T');
        EXPECT_EQ(line.substr(19, 2), "  ");
        // A user message follows in brackets and does not replace the technical text, so such a
        // line holds both. The plain exception's line has no bracket at all, and mixed-up lines
        // would fail one branch or the other.
        if (line.find("[COM3 : the port cannot be written to]") != std::string::npos) {
            ++withUserMessage;
            EXPECT_NE(line.find("HVXSerialPort::write() failed."), std::string::npos);
        } else {
            EXPECT_NE(line.find("unable to acquire mutex"), std::string::npos);
            EXPECT_EQ(line.find('['), std::string::npos);
        }
    }
    // Only the number is checked, as the threads may finish in any order.
    EXPECT_EQ(withUserMessage, 2);
    // Only the data folder's owner reads it.
    EXPECT_EQ(std::filesystem::status(ExceptionLogFile::path()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::remove_all(home);
}

// Texts beyond ASCII are written once, as the UTF-8 they are: a user message that only repeats the
// technical text adds nothing, and one of its own is bracketed in UTF-8 too.
TEST(ExceptionLogFileTest, TextsBeyondAsciiAreWrittenOnceInUtf8) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path home = pattern;
    const ScopedEnv logHome("ORVANTA_HOME", home.c_str());
    const std::string technical = "sample \xD0\x96-17 waits to be stored";
    // expectedEnd is what follows the time and blanks. No message, an empty one and one equal to
    // the technical text all leave that text alone; the French one is added in brackets. Its
    // literal is split after \xA9 because the c that follows is a hexadecimal digit.
    struct Case {
        const wchar_t* userMessage; // null: none attached
        std::string expectedEnd;
    } cases[] = {
        {nullptr, technical},
        {L"", technical},
        {L"sample \u0416-17 waits to be stored", technical},
        {L"\u00e9chantillon \u0416-17 en attente", technical + "  [\xC3\xA9" "chantillon \xD0\x96-17 en attente]"},
    };
    {
        ExceptionLogFile log;
        for (const Case& c : cases) {
            HVXCMN::HVXArchiveException error(technical);
            if (c.userMessage)
                error << HVXCMN::tagUserMessage(c.userMessage);
            log.logException(error);
        }
    }
    const auto written = lines(ExceptionLogFile::path());
    // One thread logs the cases in turn, so line i belongs to case i.
    ASSERT_EQ(written.size(), std::size(cases));
    for (std::size_t i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(written[i].substr(21), cases[i].expectedEnd);
    }
    std::filesystem::remove_all(home);
}

// A log whose disk is full keeps its lines and writes them, in order and whole, once the disk takes
// them again: by itself, and before a line logged later.
TEST(ExceptionLogFileTest, LinesKeptWhileTheDiskIsFullAreWrittenInOrderOnceItHasRoom) {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-log-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path home = pattern;
    const ScopedEnv logHome("ORVANTA_HOME", home.c_str());
    // Every write there fails as on a full disk.
    std::filesystem::create_symlink("/dev/full", ExceptionLogFile::path());
    {
        ExceptionLogFile log;
        for (const char* text : {"first while full", "second while full"})
            log.logText(text);
        // This removes the link, not /dev/full itself, and an ordinary file takes its place. A
        // handle still open on the device would go on failing, so the lines can arrive only
        // through the path opened anew.
        std::filesystem::remove(ExceptionLogFile::path());
        std::ofstream(ExceptionLogFile::path()) << "";

        // Sixty seconds is only the upper limit: the wait ends as soon as both lines are there.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (lines(ExceptionLogFile::path()).size() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Checked before another text is logged, since afterwards nothing would tell whether the
        // log wrote the kept lines by itself.
        EXPECT_EQ(lines(ExceptionLogFile::path()).size(), 2u) << "not written until another line came";
        log.logText("after");
    }
    const auto written = lines(ExceptionLogFile::path());
    ASSERT_EQ(written.size(), 3u);
    const char* expected[] = {"first while full", "second while full", "after"};
    // The two blanks in front of the text show that it directly follows the time and was not
    // joined to another line.
    for (std::size_t i = 0; i < written.size(); ++i)
        EXPECT_TRUE(written[i].ends_with(std::string("  ") + expected[i])) << written[i];
    std::filesystem::remove_all(home);
}

} // namespace
