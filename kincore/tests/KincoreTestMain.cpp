// What the kinematic library's test program adds to the shared test main: some tests run it again
// as child processes ("--child <mode> ...", see ChildMode in ArchiveTestSupport.h).
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/tests/TestMain.h"

namespace {

class KincoreProgramSetup : public testmain::ProgramSetup {
    std::optional<int> runChild(int argc, char** argv) override {
        return archivetest::runChildMode(argc, argv);
    }
};

KincoreProgramSetup g_kincoreProgramSetup;
const testmain::UseProgramSetup g_useKincoreProgramSetup(g_kincoreProgramSetup);

} // namespace
