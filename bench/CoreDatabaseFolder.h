#pragma once

// A scratch folder of a bench's own for the core's database: the data folder "home" (ORVANTA_HOME)
// and the database folder "db", which the data folder's registry names as the database directory.

#include "platform/system/Registry.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchfolder {

// Empty when the folder cannot be made.
inline std::filesystem::path makeCoreDatabaseFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + ".XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return {};
    const std::filesystem::path folder = pattern;
    setenv("ORVANTA_HOME", (folder / "home").c_str(), 1);
    std::filesystem::create_directories(folder / "db");
    platform::registry::writeString(platform::registry::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0",
                                    L"Archive Directory", (folder / "db").wstring() + L"/");
    return folder;
}

} // namespace benchfolder
