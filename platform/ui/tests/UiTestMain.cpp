// What a window test program runs its tests in, given to the shared test main: one QApplication
// (offscreen, see orvanta_tests) and English resources.
#include "platform/system/Resources.h"
#include "platform/system/tests/TestMain.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Each test starts in English, whatever language the one before it chose (and left behind when it
// stopped halfway): the language is the process's.
class EnglishForEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { platform::resources::setLanguageOverride("en"); }
};

class UiProgramSetup : public testmain::ProgramSetup {
    int run(int& argc, char** argv, const std::function<int()>& tests) override {
        // Windows never need a display here (a program started by hand has no test environment).
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication application(argc, argv);
        platform::resources::setLanguageOverride("en");
        ::testing::UnitTest::GetInstance()->listeners().Append(new EnglishForEachTest);
        return tests();
    }
};

UiProgramSetup g_uiProgramSetup;
const testmain::UseProgramSetup g_useUiProgramSetup(g_uiProgramSetup);

} // namespace
