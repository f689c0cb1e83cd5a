/*
 * Checks the lamp control in two ways: by the colours it draws and by how often it repaints. The
 * first test grabs an image of a new lamp for each state and samples three points. The second
 * shows the lamp in a window, lets the first paints pass, and then counts the paint events that
 * follow a single change.
 */
#include "uictrls/HVXLED.h"

#include "uictrls/tests/ControlPainting.h"

#include "platform/ui/CDC.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

namespace ui = platform::ui;
using uictrlstest::colorOf;

// Points of a 32-pixel lamp: its lit body, its highlight (upper left) and the corner outside it.
constexpr int kBody = 22;
// Both constants serve as x and y, so the points lie on the diagonal at (22, 22) and (12, 12).
constexpr int kHighlight = 12;

// The highlight depends on the state alone: white when on, grey when off, also with colours of its
// own. setColor() takes the lit colour first and the unlit one second.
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

// A new lamp is off, with red 255 when lit and 128 when not, so setting these same values counts
// as no change. Changing the unlit colour repaints because the lamp is off and shows it.
TEST(HVXLEDTest, RepaintsOnlyOnARealChange) {
    const struct {
        const char* what;
        void (*change)(HVXCMN::HVXLED&);
        std::size_t paints;
    } cases[] = {
        {"the same state", [](HVXCMN::HVXLED& led) { led.setLED(false); }, 0},
        {"the same colours", [](HVXCMN::HVXLED& led) { led.setColor(ui::RGB(255, 0, 0), ui::RGB(128, 0, 0)); }, 0},
        {"on", [](HVXCMN::HVXLED& led) { led.setLED(true); }, 1},
        {"another off colour", [](HVXCMN::HVXLED& led) { led.setColor(ui::RGB(255, 0, 0), ui::RGB(0, 0, 90)); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.resize(64, 64);
        ui::CWnd parent;
        parent.Attach(&window);
        HVXCMN::HVXLED led;
        ASSERT_TRUE(led.Create(L"", ui::WS_VISIBLE | ui::BS_OWNERDRAW, ui::CRect(0, 0, 32, 32), &parent, 1001));
        window.show();
        led.SetFocus(); // focus moves repaint a button too: settle them before watching
        QApplication::processEvents();
        QApplication::processEvents();
        // Installed only after the events above have run, so that the paints of showing the window
        // are not counted.
        uictrlstest::PaintSpy spy;
        led.widget()->installEventFilter(&spy);
        c.change(led);
        // A repaint is delivered through the event queue, so it reaches the spy only once the
        // events are processed.
        QApplication::processEvents();
        led.widget()->removeEventFilter(&spy);
        EXPECT_EQ(spy.areas.size(), c.paints);
        led.DestroyWindow();
        parent.Detach();
    }
}

} // namespace
