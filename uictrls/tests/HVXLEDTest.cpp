#include "uictrls/HVXLED.h"

#include "uictrls/tests/ControlPainting.h"

#include "platform/ui/CDC.h"

#include <gtest/gtest.h>

namespace {

namespace ui = platform::ui;
using uictrlstest::colorOf;

// Points of a 32-pixel lamp: its lit body, its highlight (upper left) and the corner outside it.
constexpr int kBody = 22;
constexpr int kHighlight = 12;

TEST(HVXLEDTest, LampAndHighlightFollowTheState) {
    const struct {
        const char* what;
        bool on;
        bool recolour;
        ui::COLORREF body;
        ui::COLORREF highlight;
    } cases[] = {
        {"off at first", false, false, ui::RGB(128, 0, 0), ui::RGB(192, 192, 192)},
        {"on", true, false, ui::RGB(255, 0, 0), ui::RGB(255, 255, 255)},
        {"on in its own colour", true, true, ui::RGB(0, 200, 0), ui::RGB(255, 255, 255)},
        {"off in its own colour", false, true, ui::RGB(0, 0, 90), ui::RGB(192, 192, 192)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        uictrlstest::ParentWindow parent;
        HVXCMN::HVXLED led;
        ASSERT_TRUE(led.Create(L"", ui::WS_VISIBLE | ui::BS_OWNERDRAW, ui::CRect(0, 0, 32, 32), parent.wnd(), 1001));
        if (c.recolour)
            led.setColor(ui::RGB(0, 200, 0), ui::RGB(0, 0, 90));
        led.setLED(c.on);
        const QImage image = uictrlstest::imageOf(led);
        EXPECT_EQ(image.pixelColor(kBody, kBody), colorOf(c.body));
        EXPECT_EQ(image.pixelColor(kHighlight, kHighlight), colorOf(c.highlight));
        EXPECT_EQ(image.pixelColor(0, 0), colorOf(ui::GetSysColor(ui::COLOR_BTNFACE)));
        led.DestroyWindow();
    }
}

} // namespace
