/*
 * Gives a registry test a home folder of its own by swapping an environment variable around the
 * test body. SetUp saves the old value before overwriting it, and TearDown puts it back once the
 * folder is gone. The path helpers name the two registry files below that folder, and the text
 * helpers read or plant their raw contents.
 */
#pragma once

// Points ORVANTA_HOME at a fresh temporary folder for one test and removes it afterwards.

#include "platform/system/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

class RegistryTestHome : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* old = std::getenv("ORVANTA_HOME"))
            m_oldHome = old;
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // mkdtemp replaces the trailing X characters in place, so the path is copied only after
        // the call.
        m_home = pattern;
        ::setenv("ORVANTA_HOME", pattern.c_str(), 1);
        platform::registry::resetForTests();
    }

    void TearDown() override {
        platform::registry::resetForTests();
        std::filesystem::remove_all(m_home);
        if (m_oldHome)
            ::setenv("ORVANTA_HOME", m_oldHome->c_str(), 1);
        else
            ::unsetenv("ORVANTA_HOME");
    }

    std::filesystem::path machineFile() const { return m_home / "registry" / "machine.reg"; }
    std::filesystem::path userFile() const { return m_home / "registry" / "user.reg"; }

    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void writeFile(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path m_home;

private:
    // Empty when the variable was unset, so TearDown can tell that from a variable set to empty
    // text.
    std::optional<std::string> m_oldHome;
};
