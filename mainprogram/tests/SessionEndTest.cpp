// Ends the built program with SIGTERM or SIGHUP while a tray of the session test module
// (SessionTestModule.cpp) runs: the program must take the signal as the end of the session, abort
// the tray, store the error its run reports, let the module clean up, and end with 0.

#include "ModuleHome.h"
#include "ProgramRun.h"

#include "platform/database/Connection.h"
#include "platform/database/Statement.h"

#include <gtest/gtest.h>

#include <filesystem>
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

} // namespace
