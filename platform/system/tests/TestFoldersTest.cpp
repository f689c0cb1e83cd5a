/*
 * Tests the choice of variables and the life of the run's folder. The first test feeds made-up
 * environments to variablesToSet and compares names, touching neither the process environment nor
 * the disk. The second works on the real variables, constructs a TestFolders of its own beside the
 * one in main, and takes it through a failed and then a passed finish.
 */
#include "TestFolders.h"

#include "ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using Environment = std::map<std::string, std::string>;

// Runs variablesToSet on a map in place of getenv: a name the map lacks gives null, a name with an
// empty value gives an empty string, so both forms of a missing variable can be tried. The
// pointers handed out stay valid because the map outlives the call.
std::vector<std::string> namesToSet(const Environment& environment) {
    std::vector<std::string> names;
    for (const testmain::FolderVariable& variable : testmain::variablesToSet([&](const char* name) {
             const auto found = environment.find(name);
             return found == environment.end() ? nullptr : found->second.c_str();
         }))
        names.push_back(variable.name);
    return names;
}

TEST(TestFoldersTest, ARunWithoutADataFolderTakesNoFolderOfTheUsers) {
    const std::vector<std::string> all = {"ORVANTA_HOME",  "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                          "XDG_DATA_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};
    const Environment entry = {{"ORVANTA_HOME", "/b/test-homes/e"},
                               {"XDG_CONFIG_HOME", "/b/test-homes/e.user/config"},
                               {"XDG_CACHE_HOME", "/b/test-homes/e.user/cache"},
                               {"XDG_DATA_HOME", "/b/test-homes/e.user/data"},
                               {"XDG_STATE_HOME", "/b/test-homes/e.user/state"},
                               {"XDG_RUNTIME_DIR", "/b/test-homes/e.user/runtime"}};
    const struct {
        const char* environment;
        Environment given;
        std::vector<std::string> set;
    } cases[] = {
        {"a shell by hand", {{"HOME", "/home/lab"}}, all},
        {"a desktop session's own folders",
         {{"XDG_CONFIG_HOME", "/home/lab/.config"}, {"XDG_CACHE_HOME", "/c"}},
         all},
        {"an empty data folder variable", {{"ORVANTA_HOME", ""}, {"XDG_CONFIG_HOME", "/t/config"}}, all},
        {"a ctest entry", entry, {}},
        {"a data folder alone",
         {{"ORVANTA_HOME", "/t/home"}, {"XDG_CACHE_HOME", "/t/cache"}},
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}},
    };
    // With ORVANTA_HOME and XDG_CACHE_HOME given, the other four names come back; with
    // ORVANTA_HOME empty, XDG_CONFIG_HOME is replaced although it has a value, so all six do.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.environment);
        EXPECT_EQ(namesToSet(each.given), each.set);
    }
}

// The run's folders are made, pointed at, kept with their contents after a failure and said where,
// and gone after a pass.
TEST(TestFoldersTest, TheRunsFolderGoesAfterAPassAndStaysAfterAFailure) {
    const ScopedEnv home("ORVANTA_HOME", nullptr);
    const ScopedEnv config("XDG_CONFIG_HOME", "/home/lab/.config");
    const ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    const ScopedEnv data("XDG_DATA_HOME", nullptr);
    const ScopedEnv state("XDG_STATE_HOME", nullptr);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", "/run/user/1000");

    // The constructor reads the environment, so the variables must be in place before it. Without
    // ORVANTA_HOME even the given config and run-time folders are replaced, as the loop below
    // checks.
    testmain::TestFolders folders;
    const std::filesystem::path folder = folders.folder();
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(folder.parent_path(), std::filesystem::temp_directory_path());
    for (const testmain::FolderVariable& variable : testmain::kFolderVariables) {
        SCOPED_TRACE(variable.name);
        ASSERT_NE(std::getenv(variable.name), nullptr);
        EXPECT_EQ(std::getenv(variable.name), (folder / variable.subfolder).string());
    }
    // The constructor only names the home subfolder, so it has to be made before a file can go in.
    std::filesystem::create_directories(folder / "home" / "registry");
    std::ofstream(folder / "home" / "registry" / "machine.reg") << "kept\n";

    ::testing::internal::CaptureStderr();
    folders.finish(false);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(folder.string()), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder / "home" / "registry" / "machine.reg"));

    // A failed finish leaves the object's path in place, so the same object can now play the
    // passed run.
    folders.finish(true);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

} // namespace
