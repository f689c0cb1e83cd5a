// Runs a test program with one QApplication (offscreen, see orvanta_tests) and English resources.
#include "platform/system/Resources.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Each test starts in English, whatever language the one before it chose (and left behind when it
// stopped halfway): the language is the process's.
class EnglishForEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { platform::resources::setLanguageOverride("en"); }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Windows never need a display here (test discovery runs without the tests' environment).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::resources::setLanguageOverride("en");
    ::testing::UnitTest::GetInstance()->listeners().Append(new EnglishForEachTest);
    return RUN_ALL_TESTS();
}
