// Starts the built program twice on one data folder: the second start must bring the first copy
// forward and end with 0. The first copy runs with ORVANTA_TEST_QUIT_ON_ACTIVATE, so that being
// brought forward also ends it with 0.

#include "ProgramRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace programrun;

namespace {

TEST(SecondInstanceTest, ASecondStartActivatesTheFirstAndEndsWithZero) {
    std::string pattern = (fs::temp_directory_path() / "orvanta-second-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home = pattern;
    const fs::path program = outputFolder() / "orvanta";
    const std::vector<std::string> settings = {"QT_QPA_PLATFORM=offscreen", "ORVANTA_HOME=" + home.string(),
                                               "ORVANTA_TEST_QUIT_ON_ACTIVATE=1"};
    {
        ProgramRun first(program, settings);
        ASSERT_TRUE(first.started()) << program;
        // The socket appears while the first copy holds the lock, which it keeps until it listens.
        ASSERT_TRUE(waitForFile(home, "ZivorAruva.socket", first)) << "the first copy did not start";

        ProgramRun second(program, settings);
        ASSERT_TRUE(second.started());
        EXPECT_EQ(second.wait(kDeadline), 0);
        EXPECT_EQ(first.wait(kDeadline), 0) << "the first copy was not brought forward";
    }
    fs::remove_all(home);
}

} // namespace
