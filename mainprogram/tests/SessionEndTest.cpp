// Ends the built program with SIGTERM or SIGHUP while a tray of the session test module
// (SessionTestModule.cpp) runs: the program must take the signal as the end of the session, abort
// the tray, store the error its run reports, let the module clean up, and end with 0. A display that
// goes away (its X server ended) ends the session the same way, before the toolkit ends the process
// with 1, and nothing is used after the program's static objects are gone (no sanitizer report).

#include "ModuleHome.h"
#include "ProgramRun.h"

#include "platform/database/Connection.h"
#include "platform/database/Statement.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace db = platform::database;
using namespace programrun;

namespace {

constexpr char kModule[] = "orvanta_session_instruments";

fs::path makeHome() { return makeModuleHome(kModule, "orvanta-session"); }

std::vector<std::wstring> storedReasons(const fs::path& home) {
    db::Connection connection(home / "database" / "samples.mdb");
    db::Statement select(connection, "SELECT Reason FROM Errors");
    std::vector<std::wstring> reasons;
    while (select.step())
        reasons.push_back(select.columnWideText(0));
    return reasons;
}

TEST(SessionEndTest, ASignalEndsTheSessionAbortingTheRunningTrayAndStoringItsError) {
    // The tray's group taken over by the program, or still in the hands of a search the signal ends.
    const struct {
        const char* name;
        int number;
        bool duringSearch;
    } cases[] = {{"SIGTERM", SIGTERM, false}, {"SIGHUP", SIGHUP, false}, {"SIGTERM during the search", SIGTERM, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path home = makeHome();
        ASSERT_FALSE(home.empty());
        {
            std::vector<std::string> environment{"QT_QPA_PLATFORM=offscreen", "ORVANTA_HOME=" + home.string()};
            if (c.duringSearch)
                environment.push_back("ORVANTA_SESSION_SEARCH_HOLDS=1");
            ProgramRun run(outputFolder() / "orvanta", environment);
            ASSERT_TRUE(run.started());
            ASSERT_TRUE(waitForFile(home, "tray-running", run)) << "the tray never ran";
            ASSERT_TRUE(run.signal(c.number));
            EXPECT_EQ(run.wait(kDeadline), 0) << "not an orderly end";
        }
        EXPECT_EQ(storedReasons(home), std::vector<std::wstring>{L"Tray 1 aborted at the end of the session"});
        EXPECT_TRUE(fs::exists(home / "cleaned-up")) << "the module did not clean up";
        fs::remove_all(home);
    }
}

TEST(SessionEndTest, ALostDisplayEndsTheSessionAsASignalDoes) {
    for (const int serverEnd : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(serverEnd == SIGTERM ? "X server ended" : "X server killed");
        VirtualDisplay display = startVirtualDisplay();
        ASSERT_FALSE(display.name.empty()) << "Xvfb did not start";
        const fs::path home = makeHome();
        ASSERT_FALSE(home.empty());
        const fs::path errors = home / "program-errors.txt";
        {
            ProgramRun run(outputFolder() / "orvanta",
                           {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name, "ORVANTA_HOME=" + home.string()}, {},
                           errors);
            ASSERT_TRUE(run.started());
            ASSERT_TRUE(waitForFile(home, "tray-running", run)) << "the tray never ran";
            ASSERT_TRUE(display.server->signal(serverEnd));
            EXPECT_EQ(run.wait(kDeadline), 1) << "not the end of a lost display";
        }
        EXPECT_EQ(storedReasons(home), std::vector<std::wstring>{L"Tray 1 aborted at the end of the session"});
        EXPECT_TRUE(fs::exists(home / "cleaned-up")) << "the module did not clean up";
        std::ifstream file(errors);
        const std::string output{std::istreambuf_iterator<char>(file), {}};
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
        fs::remove_all(home);
    }
}

} // namespace
