// Runs a test program with one QApplication (offscreen, see orvanta_tests) and English resources.
#include "platform/system/Resources.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Windows never need a display here (test discovery runs without the tests' environment).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    platform::resources::setLanguageOverride("en");
    return RUN_ALL_TESTS();
}
