// Keys typed on while a pop-up menu closes, on the X11 platform, which addresses keys to windows: the
// test runs itself again under it, on a virtual display of its own.

#include "platform/ui/CMenu.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/TestSupport.h"
#include "platform/ui/tests/ChildProcess.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
namespace {

constexpr UINT kChosen = 7;
constexpr xcb_keysym_t kDownSym = 0xff54; // XK_Down

class NotedKeys : public QWidget {
public:
    std::vector<int> pressed;

protected:
    void keyPressEvent(QKeyEvent* event) override { pressed.push_back(event->key()); }
};

xcb_connection_t* displayConnection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The key the display's keyboard map gives the symbol; 0 when none does.
xcb_keycode_t keycodeOf(xcb_connection_t* connection, xcb_keysym_t symbol) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
        xcb_get_keyboard_mapping_reply(connection,
                                       xcb_get_keyboard_mapping(connection, setup->min_keycode, std::uint8_t(count)),
                                       nullptr),
        &std::free);
    if (!map || map->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
    for (int key = 0; key < count; ++key)
        if (symbols[key * map->keysyms_per_keycode] == symbol)
            return xcb_keycode_t(setup->min_keycode + key);
    return 0;
}

// When the menu's item is chosen with a key, Down, typed next, reaches the display while the menu
// still has its window: the display addresses it there, as it does to a key typed while the menu
// held the keyboard and read by the program only after the menu has gone.
class DownTypedOnChoosing : public QObject {
public:
    explicit DownTypedOnChoosing(xcb_keycode_t down) : m_down(down) { qApp->installEventFilter(this); }
    ~DownTypedOnChoosing() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_1)
            return false;
        xcb_connection_t* connection = displayConnection();
        const auto window = xcb_window_t(menu->winId());
        for (const std::uint8_t type : {XCB_KEY_PRESS, XCB_KEY_RELEASE}) {
            xcb_key_press_event_t key{};
            key.response_type = type;
            key.detail = m_down;
            key.time = XCB_CURRENT_TIME;
            key.root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
            key.event = window;
            key.same_screen = 1;
            xcb_send_event(connection, false, window,
                           type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char*>(&key));
        }
        xcb_flush(connection);
        return false;
    }

private:
    xcb_keycode_t m_down;
};

TEST(PopupMenuKeysTest, AKeyTheDisplayGivesAClosedMenuReachesTheWindowItWasOpenedFromAfterTheChoice) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        const childprocess::VirtualDisplay display;
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        const std::optional<childprocess::Result> child = childprocess::run(
            QCoreApplication::applicationFilePath().toStdString(), {"--gtest_filter=PopupMenuKeysTest.*"},
            {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display.name()}}, true, std::chrono::seconds(120));
        ASSERT_TRUE(child);
        EXPECT_EQ(child->exitCode, 0) << child->output;
        return;
    }
    xcb_connection_t* connection = displayConnection();
    ASSERT_TRUE(connection);
    const xcb_keycode_t down = keycodeOf(connection, kDownSym);
    ASSERT_NE(down, 0);

    NotedKeys top;
    top.setFocusPolicy(Qt::StrongFocus);
    top.resize(320, 240);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    top.setFocus();
    CWnd owner;
    owner.Attach(&top);
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, kChosen, L"&1 Chosen");
    {
        const DownTypedOnChoosing typing(down);
        postKeysToNextMenu("1");
        const QPoint at = top.mapToGlobal(QPoint(20, 20));
        EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, at.x(), at.y(), &owner), int(kChosen));
        EXPECT_TRUE(top.pressed.empty()) << "a key typed after the choice came before it";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !top.pressed.empty(); }, 10000));
    EXPECT_EQ(top.pressed, std::vector<int>{Qt::Key_Down});
    owner.Detach();
}

} // namespace
} // namespace platform::ui
