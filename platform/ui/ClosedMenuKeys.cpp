#include "platform/ui/ClosedMenuKeys.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace platform::ui {

namespace {

// Sees the display's events before Qt looks for the window they are addressed to.
class ClosedMenuKeys : public QObject, public QAbstractNativeEventFilter {
public:
    static ClosedMenuKeys& instance() {
        static QPointer<ClosedMenuKeys> filter;
        if (!filter) {
            filter = new ClosedMenuKeys(qApp); // the application deletes it, which removes the filter
            qApp->installNativeEventFilter(filter);
        }
        return *filter;
    }

    void closing(xcb_window_t menu, xcb_window_t owner) {
        m_menu = menu;
        m_owner = owner;
    }

protected:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (m_menu == XCB_NONE || type != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            auto* key = static_cast<xcb_key_press_event_t*>(message); // a release is laid out alike
            if (key->event == m_menu) {
                key->event = m_owner;
                key->child = XCB_NONE;
            }
            break;
        }
        // The server has seen the menu's window go: the keys typed after it are not addressed to it.
        case XCB_UNMAP_NOTIFY:
            if (static_cast<xcb_unmap_notify_event_t*>(message)->window == m_menu)
                m_menu = XCB_NONE;
            break;
        case XCB_DESTROY_NOTIFY:
            if (static_cast<xcb_destroy_notify_event_t*>(message)->window == m_menu)
                m_menu = XCB_NONE;
            break;
        default:
            break;
        }
        return false;
    }

private:
    using QObject::QObject;

    xcb_window_t m_menu = XCB_NONE;
    xcb_window_t m_owner = XCB_NONE;
};

// The window's id on the display, without making one; none when it has no window there.
xcb_window_t displayWindow(QWindow* window) {
    return window && window->handle() ? xcb_window_t(window->winId()) : xcb_window_t(XCB_NONE);
}

} // namespace

void redirectKeysOfClosingMenu(QMenu& menu, QWidget& owner) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const xcb_window_t closing = displayWindow(menu.windowHandle());
    const xcb_window_t to = displayWindow(owner.window()->windowHandle());
    if (closing != XCB_NONE && to != XCB_NONE)
        ClosedMenuKeys::instance().closing(closing, to);
}

} // namespace platform::ui
