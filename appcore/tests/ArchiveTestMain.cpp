// What the archive tests' program adds to the shared test main: English texts, the child processes
// the tests start from this program ("--child <mode> ..."), and one QApplication (offscreen) for the
// dialogs' tests.
#include "ArchiveTestSupport.h"
#include "platform/system/Resources.h"
#include "platform/system/tests/TestMain.h"

#include <QApplication>

namespace {

class ArchiveProgramSetup : public testmain::ProgramSetup {
    std::optional<int> runChild(int argc, char** argv) override {
        platform::resources::setLanguageOverride("en");
        return archivetest::runChildMode(argc, argv);
    }
    int run(int& argc, char** argv, const std::function<int()>& tests) override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        return tests();
    }
};

ArchiveProgramSetup g_archiveProgramSetup;
const testmain::UseProgramSetup g_useArchiveProgramSetup(g_archiveProgramSetup);

} // namespace
