// The main of the archive tests' program: English texts, the child processes the tests start from
// this program ("--child <mode> ..."), and one QApplication (offscreen) for the dialogs' tests.
#include "ArchiveTestSupport.h"
#include "platform/system/Resources.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    platform::resources::setLanguageOverride("en");
    if (const auto status = archivetest::runChildMode(argc, argv))
        return *status;
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
