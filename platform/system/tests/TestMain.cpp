// The one main of the test programs (see TestMain.h).
#include "TestMain.h"

#include "TestFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace testmain {

namespace {

// A static inside the function is ready at first use, so a UseProgramSetup in another source file
// can register during static initialisation, whatever order the files are initialised in.
ProgramSetup*& registeredSetup() {
    static ProgramSetup* setup = nullptr;
    return setup;
}

} // namespace

std::optional<int> ProgramSetup::runChild(int, char**) {
    return std::nullopt;
}

int ProgramSetup::run(int&, char**, const std::function<int()>& tests) {
    return tests();
}

UseProgramSetup::UseProgramSetup(ProgramSetup& setup) {
    if (registeredSetup()) {
        std::fputs("a test program takes one ProgramSetup\n", stderr);
        std::abort();
    }
    registeredSetup() = &setup;
}

} // namespace testmain

int main(int argc, char** argv) {
    // Before anything reads the data folder or the user's folders.
    testmain::TestFolders folders;
    // Used when nothing is registered: its runChild gives no status and its run only calls the
    // tests.
    testmain::ProgramSetup plain;
    testmain::ProgramSetup& setup = testmain::registeredSetup() ? *testmain::registeredSetup() : plain;
    if (const auto status = setup.runChild(argc, argv))
        return *status;
    ::testing::InitGoogleTest(&argc, argv);
    const int status = setup.run(argc, argv, [] { return RUN_ALL_TESTS(); });
    // Any nonzero status counts as a failure and keeps the folder.
    folders.finish(status == 0);
    return status;
}
