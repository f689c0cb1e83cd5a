#pragma once

// The libraries beside the program and their versions, for the About dialog. A file counts when it
// is a shared object (the platform's form of the suite's ".DLL" files) whose header can be read;
// shared objects carry no version resource here, so each shows the version the suite was built
// with. Files that cannot be read are left out.

#include <filesystem>
#include <string>
#include <vector>

struct ModuleVersion {
    std::wstring fileName;
    std::wstring version;
};

// In the folder's order; the caller sorts.
std::vector<ModuleVersion> ListModuleVersions(const std::filesystem::path& folder);

// major + minor / 100 with two decimals under the user's locale: 3 and 10 give "3.10", 3 and 1 "3.01".
std::wstring FormatModuleVersion(unsigned major, unsigned minor);
