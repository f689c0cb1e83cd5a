/*
 * Decides which folder variables a test run has to replace, points them at subfolders of one new
 * temporary folder, and removes or keeps that folder at the end. The choice in variablesToSet
 * takes its environment as a function, so it can be tried with made-up ones. m_folder links the
 * steps: it stays empty when nothing needed replacing, and finish then does nothing.
 */
#include "TestFolders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace testmain {

std::vector<FolderVariable> variablesToSet(const std::function<const char*(const char*)>& environment) {
    const auto given = [&](const char* name) {
        const char* value = environment(name);
        return value && *value;
    };
    const bool dataFolderGiven = given("ORVANTA_HOME");
    std::vector<FolderVariable> variables;
    for (const FolderVariable& variable : kFolderVariables)
        if (!dataFolderGiven || !given(variable.name))
            variables.push_back(variable);
    return variables;
}

namespace {

// Qt makes the run-time folder without its parents, and takes it only when its owner alone may enter.
void makeRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    if (!runtime || !*runtime || std::filesystem::exists(runtime, ignored))
        return;
    // Only the parents are made here; the folder itself needs mkdir for its mode of 0700.
    std::filesystem::create_directories(std::filesystem::path(runtime).parent_path(), ignored);
    ::mkdir(runtime, 0700);
}

} // namespace

TestFolders::TestFolders() {
    // The order matters: makeRuntimeFolder reads XDG_RUNTIME_DIR, which makeOwnFolder may just
    // have set.
    makeOwnFolder();
    makeRuntimeFolder();
}

void TestFolders::makeOwnFolder() {
    const std::vector<FolderVariable> variables =
        variablesToSet([](const char* name) { return std::getenv(name); });
    if (variables.empty())
        return;
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    std::string pattern = (temporary / "orvanta-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path afterwards. It is not
    // tried when the temporary directory is unknown; the message then comes from error instead of
    // errno.
    if (error || !::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "no folder of its own for the test run in %s: %s\n", temporary.c_str(),
                     (error ? error : std::error_code(errno, std::generic_category())).message().c_str());
        std::exit(2);
    }
    m_folder = pattern;
    for (const FolderVariable& variable : variables)
        ::setenv(variable.name, (m_folder / variable.subfolder).c_str(), 1);
}

void TestFolders::finish(bool passed) {
    if (m_folder.empty())
        return;
    if (passed) {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    } else {
        std::fprintf(stderr, "The failed run's data folder and user folders are kept in %s\n",
                     m_folder.c_str());
    }
}

} // namespace testmain
