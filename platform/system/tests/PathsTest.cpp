/*
 * Checks where the data and program folders are, and that asking for a data folder also makes it.
 * Each test gets a fresh temporary folder, and the data folder tests point ORVANTA_HOME or HOME
 * into it, so that they work away from the user's own data. Failures are expected as
 * filesystem_error.
 */
#include "platform/system/Paths.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X in place, so it needs a string it may
        // change.
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-paths-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_temp = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_temp); }

    std::filesystem::path m_temp;
};

TEST_F(PathsTest, DataFolderFollowsOrvantaHomeAndIsCreated) {
    const std::filesystem::path home = m_temp / "nested" / "home";
    // The slash at the end must not show in the result, which is compared with home.
    ScopedEnv env("ORVANTA_HOME", (home.string() + "/").c_str());
    EXPECT_EQ(platform::paths::dataFolder(), home);
    EXPECT_TRUE(std::filesystem::is_directory(home));
    // Only its owner reaches what the folder holds.
    EXPECT_EQ(std::filesystem::status(home).permissions(), std::filesystem::perms::owner_all);
    EXPECT_EQ(platform::paths::commonAppDataFolder(), home / "common");
    EXPECT_TRUE(std::filesystem::is_directory(home / "common"));
}

TEST_F(PathsTest, DataFolderDefaultsToTheUsersShareFolder) {
    // Set but empty counts as not set.
    ScopedEnv noOverride("ORVANTA_HOME", "");
    ScopedEnv homeEnv("HOME", m_temp.c_str());
    EXPECT_EQ(platform::paths::dataFolder(), m_temp / ".local" / "share" / "orvanta");
    EXPECT_TRUE(std::filesystem::is_directory(m_temp / ".local" / "share" / "orvanta"));
}

TEST_F(PathsTest, ADataFolderThatCannotBeMadeThrows) {
    // A regular file stands where a parent folder would be, so making the folder fails for the
    // superuser too.
    const std::filesystem::path file = m_temp / "file";
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ScopedEnv env("ORVANTA_HOME", (file / "home").c_str());
    EXPECT_THROW(platform::paths::dataFolder(), std::filesystem::filesystem_error);
}

TEST_F(PathsTest, ProgramFolderHoldsTheRunningProgram) {
    EXPECT_TRUE(std::filesystem::exists(platform::paths::programFolder() / "platform_system_tests"));
}

TEST_F(PathsTest, FreeDiskSpace) {
    EXPECT_GT(platform::paths::freeDiskSpace(m_temp), 0u);
    EXPECT_THROW(platform::paths::freeDiskSpace(m_temp / "missing"), std::filesystem::filesystem_error);
}

} // namespace
