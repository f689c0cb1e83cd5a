// Starts the built program twice on one data folder: the second start must bring the first copy
// forward and say so. The first copy runs with ORVANTA_TEST_QUIT_ON_ACTIVATE, so that being
// brought forward also ends it with 0. And once where the session names no run-time folder.

#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace programrun;

namespace {

// The first copy "shows" its window on DISPLAY :41 (the offscreen platform draws nowhere, the name is
// what counts). A second start there finds it in front and ends with 0; one on another display, where
// the window cannot be seen to come forward, says so and does not end quietly. Both say it on the
// terminal.
TEST(SecondInstanceTest, ASecondStartActivatesTheFirstAndSaysWhere) {
    const struct {
        const char* display;
        const char* said;
        bool endsQuietly;
    } cases[] = {{":41", "its window was brought forward.", true}, {":42", "on another display (:41)", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display);
        std::string pattern = (fs::temp_directory_path() / "orvanta-second-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        const fs::path home = pattern;
        const fs::path program = outputFolder() / "orvanta";
        const std::vector<std::string> settings = {"QT_QPA_PLATFORM=offscreen", "ORVANTA_HOME=" + home.string(),
                                                   "ORVANTA_TEST_QUIT_ON_ACTIVATE=1", "ORVANTA_LANG=en",
                                                   "DISPLAY=:41"};
        {
            ProgramRun first(program, settings);
            ASSERT_TRUE(first.started()) << program;
            // The socket appears while the first copy holds the lock, which it keeps until it listens.
            ASSERT_TRUE(waitForFile(home, "ZivorAruva.socket", first)) << "the first copy did not start";

            std::vector<std::string> secondSettings = settings;
            secondSettings.back() = std::string("DISPLAY=") + c.display;
            const fs::path said = home / "second.err";
            ProgramRun second(program, secondSettings, {}, said);
            ASSERT_TRUE(second.started());
            EXPECT_EQ(first.wait(kDeadline), 0) << "the first copy was not brought forward";
            std::string text;
            const auto deadline = std::chrono::steady_clock::now() + kDeadline;
            while (text.find(c.said) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                std::ifstream file(said);
                text.assign(std::istreambuf_iterator<char>(file), {});
            }
            EXPECT_NE(text.find(c.said), std::string::npos) << text;
            EXPECT_NE(text.find(home.string()), std::string::npos) << text;
            if (c.endsQuietly)
                EXPECT_EQ(second.wait(kDeadline), 0);
            else
                EXPECT_EQ(second.wait(std::chrono::milliseconds(0)), std::nullopt) << "no message box was shown";
        }
        fs::remove_all(home);
    }
}

// Started where the session names no run-time folder (as root under xvfb-run), the program gives Qt
// the one Qt would take, private to the user, and the terminal hears nothing of it.
TEST(ProgramStartTest, WithoutARuntimeFolderTheStartSaysNothingOfIt) {
    std::string pattern = (fs::temp_directory_path() / "orvanta-runtime-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home = pattern;
    const fs::path said = home / "start.err";
    {
        ProgramRun run(outputFolder() / "orvanta",
                       {"QT_QPA_PLATFORM=offscreen", "ORVANTA_HOME=" + home.string(), "ORVANTA_LANG=en",
                        "XDG_RUNTIME_DIR=", "TMPDIR=" + home.string()},
                       {}, said);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitForFile(home, "ZivorAruva.socket", run)) << "the program did not start";
        ASSERT_TRUE(run.signal(SIGTERM));
        EXPECT_TRUE(run.wait(kDeadline));
    }
    std::ifstream file(said);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    EXPECT_EQ(text.find("XDG_RUNTIME_DIR"), std::string::npos) << text;
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_TRUE(user);
    const fs::path runtime = home / (std::string("runtime-") + user->pw_name);
    EXPECT_TRUE(fs::is_directory(runtime)) << runtime;
    EXPECT_EQ(fs::status(runtime).permissions(), fs::perms::owner_all) << runtime;
    fs::remove_all(home);
}

} // namespace
