#pragma once

// Keeps a test program off a lab's data however it is started. ctest gives each entry a data
// folder (ORVANTA_HOME) and user folders (XDG_CONFIG_HOME and the others, where Qt keeps its
// settings, caches and run-time files) of its own; a program started by hand, without them, would
// otherwise read and write the user's real ones: the registry with the marks of real tubes,
// ~/.config/QtProject.conf. There the program makes one folder of its own in the temporary
// directory and points the variables at its subfolders; the programs the tests start inherit them.

#include <filesystem>
#include <functional>
#include <vector>

namespace testmain {

struct FolderVariable {
    const char* name;
    const char* subfolder; // of the program's own folder
};

inline constexpr FolderVariable kFolderVariables[] = {
    {"ORVANTA_HOME", "home"},  {"XDG_CONFIG_HOME", "config"}, {"XDG_CACHE_HOME", "cache"},
    {"XDG_DATA_HOME", "data"}, {"XDG_STATE_HOME", "state"},   {"XDG_RUNTIME_DIR", "runtime"}};

// The variables the program points at its own folder, given its environment (null or empty for a
// variable it lacks): every one when the environment names no data folder, since the XDG folders of
// a shell without ORVANTA_HOME are the user's own; else those the environment leaves out.
std::vector<FolderVariable> variablesToSet(const std::function<const char*(const char*)>& environment);

// Made first in main, on the process's environment.
class TestFolders {
public:
    // Makes the folder (orvanta-test-XXXXXX in the temporary directory) and sets the variables when
    // any needs it; ends the program when it cannot, rather than let the tests reach the user's folders.
    // Makes the run-time folder when it is missing.
    TestFolders();
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;

    // Empty when the environment gave every folder.
    const std::filesystem::path& folder() const { return m_folder; }

    // At the end of the run: a passed run's folder is removed; a failed run's is kept for what its
    // tests left there (the registry, the program's logs), and its path goes to standard error.
    void finish(bool passed);

private:
    void makeOwnFolder();

    std::filesystem::path m_folder;
};

} // namespace testmain
