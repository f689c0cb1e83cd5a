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
    const struct {
        const char* name;
        int number;
    } signals[] = {{"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const auto& s : signals) {
        SCOPED_TRACE(s.name);
        const fs::path home = makeHome();
        ASSERT_FALSE(home.empty());
        {
            ProgramRun run(outputFolder() / "orvanta", {"QT_QPA_PLATFORM=offscreen", "ORVANTA_HOME=" + home.string()});
            ASSERT_TRUE(run.started());
            ASSERT_TRUE(waitForFile(home, "tray-running", run)) << "the tray never ran";
            ASSERT_TRUE(run.signal(s.number));
            EXPECT_EQ(run.wait(kDeadline), 0) << "not an orderly end";
        }
        EXPECT_EQ(storedReasons(home), std::vector<std::wstring>{L"Tray 1 aborted at the end of the session"});
        EXPECT_TRUE(fs::exists(home / "cleaned-up")) << "the module did not clean up";
        fs::remove_all(home);
    }
}

} // namespace
