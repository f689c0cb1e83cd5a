#pragma once

// For the tests of the application core's managers: the data folder (ORVANTA_HOME) is a fresh
// temporary folder for the whole run, removed at its end; modules load from the build's output
// folder, where the test modules are built; texts are English.

#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace coretest {

// The output folder: ctest names it; run by hand, the test sits in <build>/tests beside <build>/bin.
inline std::filesystem::path outputFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    return dir && *dir ? std::filesystem::path(dir)
                       : platform::modules::programFolder().parent_path() / "bin";
}

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        m_home = std::filesystem::temp_directory_path() /
                 ("appcore-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
        ::unsetenv("ORVANTA_LANG");
        platform::resources::setLanguageOverride("en");
        platform::registry::resetForTests();
        platform::modules::setModuleFolder(outputFolder());
    }

    void TearDown() override {
        platform::modules::setModuleFolder({});
        std::error_code ec;
        std::filesystem::remove_all(m_home, ec);
    }

private:
    std::filesystem::path m_home;
};

inline ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace coretest
