#include "TestHome.h"

#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path g_home;

// Runs before the first test, so neither the registry nor the resources ever see the user's folder.
class TestHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Named only: the platform creates it on the first registry use, so runs that never touch the
        // registry (the re-executed death tests) leave nothing behind.
        g_home = std::filesystem::temp_directory_path() / ("hvxutilities-" + std::to_string(::getpid()) +
                                                           "-" + std::to_string(std::random_device{}()));
        ::setenv("ORVANTA_HOME", g_home.c_str(), 1);
        ::unsetenv("ORVANTA_LANG");
        // The texts the tests compare are the English ones.
        platform::resources::setLanguageOverride("en");
    }

    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(g_home, ec);
    }
};

::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new TestHomeEnvironment);

} // namespace

std::filesystem::path testHome() {
    return g_home;
}
