#pragma once

// A data folder for a test of the built program: its database and one test instrument module as
// the only module registered. Sets ORVANTA_HOME for this process (the program started inherits it).

#include "platform/database/Schema.h"
#include "platform/system/Registry.h"

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace programrun {

// Empty when the folder or its settings could not be made.
inline std::filesystem::path makeModuleHome(const std::string& module, const std::string& prefix) {
    namespace reg = platform::registry;
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        return {};
    const std::filesystem::path home = pattern;
    ::setenv("ORVANTA_HOME", home.c_str(), 1);
    reg::resetForTests();
    const std::wstring product = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
    const std::filesystem::path database = home / "database";
    std::filesystem::create_directories(database);
    const std::wstring name(module.begin(), module.end());
    if (reg::writeString(reg::kLocalMachine, product, L"Archive Directory", database.wstring() + L"/") != 0 ||
        reg::writeString(reg::kLocalMachine, product + L"\\Instruments\\" + name, L"Path", name) != 0)
        return {};
    platform::database::createDatabase(database / "samples.mdb");
    reg::resetForTests();
    return home;
}

} // namespace programrun
