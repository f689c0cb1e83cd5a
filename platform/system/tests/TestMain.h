#pragma once

// The main of every test program (TestMain.cpp; orvanta_tests links it into each). It gives the
// program a data folder and user folders of its own when its environment names none (TestFolders.h),
// then runs the tests. A program that needs more around its tests, such as an application object or
// child processes started from its own file, says so with one ProgramSetup, registered by a static
// object of its own sources:
//   class Setup : public testmain::ProgramSetup { ... };
//   Setup g_setup;
//   const testmain::UseProgramSetup g_use(g_setup);

#include <functional>
#include <optional>

namespace testmain {

class ProgramSetup {
public:
    virtual ~ProgramSetup() = default;
    // Runs before gtest reads the arguments: a status ends the program with it (a child process that a
    // test started from this program's file).
    virtual std::optional<int> runChild(int argc, char** argv);
    // Runs the tests (`tests`) inside what the program needs around them; argc and argv are what gtest
    // left of the arguments.
    virtual int run(int& argc, char** argv, const std::function<int()>& tests);
};

// Makes `setup` the program's (it must outlive main); a second one ends the program at its start.
class UseProgramSetup {
public:
    explicit UseProgramSetup(ProgramSetup& setup);
};

} // namespace testmain
