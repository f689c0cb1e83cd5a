// Drives the built program while its instrument search goes on (the search test module,
// SearchTestModule.cpp, searches until it is asked to stop): the program's window answers during
// the search (a second start brings it forward), and closing the window or SIGTERM ends the program
// with 0, the search asked to stop. Only generous deadlines: the ends are what is tested.

#include "ModuleHome.h"
#include "ProgramRun.h"


#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace programrun;

namespace {

constexpr char kModule[] = "orvanta_search_instruments";

fs::path makeHome() { return makeModuleHome(kModule, "orvanta-search"); }

std::vector<std::string> settingsFor(const fs::path& home) {
    return {"QT_QPA_PLATFORM=offscreen", "ORVANTA_HOME=" + home.string(), "ORVANTA_TEST_QUIT_ON_ACTIVATE=1"};
}

TEST(StartDuringSearchTest, TheWindowAnswersDuringTheSearchAndClosingItEndsTheProgram) {
    const fs::path home = makeHome();
    ASSERT_FALSE(home.empty());
    const fs::path program = outputFolder() / "orvanta";
    {
        ProgramRun first(program, settingsFor(home));
        ASSERT_TRUE(first.started()) << program;
        ASSERT_TRUE(waitForFile(home, "search-begun", first)) << "the search did not begin";
        // The running copy brings its window forward on the GUI thread, which the search must leave
        // free; being brought forward closes its window (ORVANTA_TEST_QUIT_ON_ACTIVATE).
        ProgramRun second(program, settingsFor(home));
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.wait(kDeadline), 0) << "the running copy did not answer";
        EXPECT_EQ(first.wait(kDeadline), 0) << "closing the window did not end the program";
    }
    EXPECT_TRUE(fs::exists(home / "search-stopped")) << "the search was not asked to stop";
    fs::remove_all(home);
}

TEST(StartDuringSearchTest, SigtermDuringTheSearchEndsTheProgram) {
    const fs::path home = makeHome();
    ASSERT_FALSE(home.empty());
    {
        ProgramRun run(outputFolder() / "orvanta", settingsFor(home));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(waitForFile(home, "search-begun", run)) << "the search did not begin";
        ASSERT_TRUE(run.signal(SIGTERM));
        EXPECT_EQ(run.wait(kDeadline), 0) << "not an orderly end";
    }
    EXPECT_TRUE(fs::exists(home / "search-stopped")) << "the search was not asked to stop";
    fs::remove_all(home);
}

} // namespace
