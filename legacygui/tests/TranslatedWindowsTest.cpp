// The TLX-41 configuration and service windows in each language the user may choose: no text of a
// control cut by its control, once the view has put its own texts in. French has no texts of its
// own here and shows the English ones.

#include "legacygui/tests/TranslatedWindows.h"

namespace LX_41 {
namespace {

using namespace test;

using TranslatedWindowsTest = TranslatedWindows<ConfigViewTest>;

TEST_P(TranslatedWindowsTest, NoTextIsCut) {
    // Every catalogue action that opens a window without a database behind it.
    expectNoTextCut({{7, "general"}, {8, "tube"}, {9, "test"}, {10, "wash"}, {11, "advanced"}, {13, "energy_saver"},
                     {14, "setup"}, {15, "monitor"}, {16, "wash_service"}, {17, "security_levels"}});
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedWindowsTest, ::testing::Values("ru", "fr"));

} // namespace
} // namespace LX_41
