// The main of the kinematic library's test program, which some tests run again as child processes
// ("--child <mode> ...", see ChildMode in ArchiveTestSupport.h).
#include "appcore/tests/ArchiveTestSupport.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (const auto status = archivetest::runChildMode(argc, argv))
        return *status;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
