/*
 * Binds a window object, with a message handle and MFC-like methods, to a Qt widget. Attach
 * creates the handle, enters the object in the GUI thread's widget and handle maps and installs a
 * Bridge, an event filter that turns Qt events into calls of WindowProc. WindowProc tries the
 * registered handlers first, then the virtual On methods, whose defaults mostly end in
 * DefWindowProc. For a key or mouse event, reaching DefWindowProc with the same message and wParam
 * hands the event on to the widget; otherwise the filter consumes it. A second object attached to
 * a widget suspends the first until it is detached again. Handlers may delete the window, so code
 * that continues after one checks a shared alive flag.
 */
#include "platform/ui/CWnd.h"

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CFont.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ControlFactory.h"
#include "platform/ui/GuiThread.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ShowHelp.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QPaintEvent>
#include <QFocusEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QWidget>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::ui {

namespace {

// The id is a dynamic property of the widget, so it stays when window objects are attached or
// detached. GetDlgItem relies on a missing property being different from an id of 0.
const char* const kCtrlIdProperty = "orvantaCtrlId";

// Packs x into the low word and y into the high word: (10, 20) gives 20 * 65536 + 10 = 1310730. A
// negative coordinate is cut to 16 bits, -1 to 0xFFFF, so a reader must sign-extend each word.
LPARAM pointParam(const QPointF& position) {
    const QPoint p = position.toPoint();
    return LPARAM((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
}

} // namespace

// Turns the widget's Qt events into the window's messages.
class CWnd::Bridge : public QObject {
public:
    explicit Bridge(CWnd& owner) : m_owner(owner) {}

    // Returning true withholds the event from the watched widget. The filter sits on the window's
    // widget, on its input widget if that is another one, and on the added pop-ups; of a pop-up's
    // events only key presses are looked at.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (std::find(m_popups.begin(), m_popups.end(), watched) != m_popups.end())
            return event->type() == QEvent::KeyPress && popupKeyPress(static_cast<QKeyEvent*>(event));
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return mouse(static_cast<QMouseEvent*>(event));
        case QEvent::Resize: {
            // The input widget is watched too, but its size is not the window's. Returning false
            // below leaves Qt to do its own resizing work.
            if (watched == m_owner.m_widget) {
                const QSize size = static_cast<QResizeEvent*>(event)->size();
                guarded(WM_SIZE, 0, LPARAM((size.width() & 0xFFFF) | ((size.height() & 0xFFFF) << 16)));
            }
            return false;
        }
        // A pop-up (a combo box's list, a menu) leaves the focus where it is, as on Windows: also
        // when Qt gives the focus to the pop-up's own list as it opens.
        case QEvent::FocusIn:
            if (watched == m_owner.m_widget && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                guarded(WM_SETFOCUS, 0, 0);
            return false;
        case QEvent::FocusOut:
            // Two tests, because the focus can go to a pop-up with another reason than
            // PopupFocusReason; then the widget that now has the focus tells.
            if (watched == m_owner.m_widget && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
                !intoPopup(QApplication::focusWidget()))
                guarded(WM_KILLFOCUS, 0, 0);
            return false;
        case QEvent::Close: {
            // While DestroyWindow detaches the widget, m_closing lets a close event through.
            // Otherwise the event is refused and WM_CLOSE decides: by default it ends in
            // DestroyWindow, which also deletes this bridge, so nothing of the bridge is used
            // after the message.
            if (watched != m_owner.m_widget || m_owner.m_closing)
                return false;
            event->ignore();
            guarded(WM_CLOSE, 0, 0);
            return true;
        }
        default:
            return false;
        }
    }

    void addPopup(QWidget* popup) {
        if (std::find(m_popups.begin(), m_popups.end(), popup) != m_popups.end())
            return;
        m_popups.emplace_back(popup);
        popup->installEventFilter(this);
    }
    // A suspended window keeps its bridge, so the filters have to be taken off one by one. resume
    // does not put them back; routeKeysFrom has to be called again for that.
    void removePopups() {
        for (const QPointer<QWidget>& popup : m_popups)
            if (popup)
                popup->removeEventFilter(this);
        m_popups.clear();
    }

private:
    // Null means that no widget of the application has the focus any more, which counts as a real
    // loss of focus.
    static bool intoPopup(const QWidget* next) {
        return next && next->window()->windowType() == Qt::Popup;
    }

    // The key only: the pop-up's own handling of characters (its search as one types) stays.
    bool popupKeyPress(QKeyEvent* key) {
        const UINT vk = virtualKeyFromQt(key->key());
        if (vk == 0)
            return false;
        setDispatchedModifiers(key->modifiers(), true);
        const bool pass = dispatch(WM_KEYDOWN, vk, LPARAM(key->count() > 0 ? key->count() : 1));
        setDispatchedModifiers(key->modifiers(), false);
        // dispatch is true when the message reached the default handling, and then the pop-up must
        // still get the key.
        return !pass;
    }

    bool keyPress(QKeyEvent* key) {
        // synthesizeKey and synthesizeChar send their key events to a widget this filter watches.
        // Without this test such an event would become a message again and loop without end.
        if (m_owner.m_synthesizing)
            return false;
        // Pasting is tested before the key is translated, so no WM_KEYDOWN is sent for it when a
        // line edit takes the text. If PasteAsTyped refuses, the widget gets the key event itself.
        if (key->matches(QKeySequence::Paste))
            return m_owner.PasteAsTyped(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
        const UINT vk = virtualKeyFromQt(key->key());
        if (vk == 0 && key->text().isEmpty())
            return false;
        setDispatchedModifiers(key->modifiers(), true);
        // Punctuation has no virtual key here: it comes as a character only.
        const std::shared_ptr<bool> alive = m_owner.m_alive;
        // A handler may delete the window and this bridge with it. The copy of the shared flag
        // lives on the stack, so it can still be read afterwards when m_owner cannot.
        bool pass = vk == 0 || dispatch(WM_KEYDOWN, vk, LPARAM(key->count() > 0 ? key->count() : 1));
        if (!*alive)
            return true;
        // Windows sends no character for Delete; Qt gives it "\x7f".
        if (pass && !key->text().isEmpty() && key->key() != Qt::Key_Delete) {
            // The character follows only a key press that was passed on, so a handler that keeps
            // WM_KEYDOWN also suppresses the character. Just the first UTF-16 unit of the text is
            // sent.
            const UINT ch = key->text().at(0).unicode();
            pass = dispatch(WM_CHAR, ch, 1);
        }
        setDispatchedModifiers(key->modifiers(), false);
        return !pass;
    }

    bool mouse(QMouseEvent* mouse) {
        // The middle button pastes the X selection into a line edit.
        if (mouse->button() == Qt::MiddleButton && mouse->type() == QEvent::MouseButtonRelease &&
            QGuiApplication::clipboard()->supportsSelection() &&
            m_owner.PasteAsTyped(QGuiApplication::clipboard()->text(QClipboard::Selection)))
            return true;
        // The message numbers follow the Windows order for a button: down, then down + 1 for up
        // and down + 2 for the double click.
        UINT message = 0;
        const bool right = mouse->button() == Qt::RightButton;
        switch (mouse->type()) {
        case QEvent::MouseButtonPress:
            message = right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
            break;
        case QEvent::MouseButtonRelease:
            message = right ? WM_RBUTTONUP : WM_LBUTTONDOWN + 1;
            break;
        default:
            message = right ? WM_RBUTTONDOWN + 2 : WM_LBUTTONDOWN + 2;
            break; // double clicks
        }
        return !dispatch(message, 0, pointParam(mouse->position()));
    }

    // Qt does not support exceptions that leave an event handler, so they are caught here and
    // reported with the message that caused them. The false returned then makes the filter consume
    // the event.
    bool dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
        try {
            return m_owner.dispatchEvent(message, wParam, lParam);
        } catch (...) {
            GuiThread::reportException(std::current_exception(),
                                       MSG{m_owner.m_hwnd, message, wParam, lParam});
            return false;
        }
    }

    // For messages whose event the filter answers the same way whatever the handlers do.
    // WindowProc is called without a Dispatch record, so DefWindowProc has no event to hand on.
    void guarded(UINT message, WPARAM wParam, LPARAM lParam) {
        try {
            m_owner.WindowProc(message, wParam, lParam);
        } catch (...) {
            GuiThread::reportException(std::current_exception(),
                                       MSG{m_owner.m_hwnd, message, wParam, lParam});
        }
    }

    // The window owns the bridge through m_bridge, so the reference is valid as long as the filter
    // is installed.
    CWnd& m_owner;
    // QPointer turns null when a pop-up is deleted elsewhere, and removePopups skips such entries.
    std::vector<QPointer<QWidget>> m_popups;
};

CWnd::CWnd() = default;

// The alive flag is cleared first, so that the guards of calls still on the stack leave the
// destroyed members alone. Virtual calls from here reach CWnd's own versions: a derived class that
// needs its OnDetach must detach before its own destructor ends. The widget itself is not deleted.
CWnd::~CWnd() {
    *m_alive = false;
    if (m_widget)
        detachWidget(true);
    releaseChildren();
}

// Looks up this very widget, not its ancestors. With several objects attached it gives the latest
// one, since Attach overwrites the entry.
CWnd* CWnd::FromWidget(const QWidget* widget) {
    if (!widget)
        return nullptr;
    auto& map = GuiThread::widgets();
    auto it = map.find(widget);
    return it == map.end() ? nullptr : it->second;
}

// Unlike FromWidget, this also finds a suspended window, because suspend leaves the handle and its
// map entry in place.
CWnd* CWnd::FromHandle(HWND hwnd) {
    if (!hwnd)
        return nullptr;
    auto& map = GuiThread::handles();
    auto it = map.find(hwnd);
    return it == map.end() ? nullptr : it->second;
}

// Fails for a null widget and for an object that already has one. If another object holds the
// widget, the two are stacked: with A attached first and then B, the map names B, A is suspended,
// and B remembers A in order to give the widget back.
bool CWnd::Attach(QWidget* widget) {
    if (m_widget || !widget)
        return false;
    GuiThread::instance();
    m_widget = widget;
    m_bridge = std::make_unique<Bridge>(*this);

    auto& map = GuiThread::widgets();
    auto it = map.find(widget);
    m_previousOwner = it == map.end() ? nullptr : it->second;
    if (m_previousOwner) {
        // The style belongs to the window: a class that subclasses a control keeps its styles.
        m_style = m_previousOwner->m_style;
        m_previousOwner->suspend();
    }
    map[widget] = this;

    // sendDestroy works once per attachment; without this reset an object attached a second time
    // would get no WM_DESTROY.
    m_destroySent = false;
    // The callback holds a bare pointer to this object, so the handle must be ended before the
    // object goes, which detachWidget and widgetDestroyed see to.
    m_hwnd = messages::createWindow([this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // The handle's end tells the window only when DestroyWindow has not already.
        if (message == WM_DESTROY) {
            sendDestroy();
            return 0;
        }
        return WindowProc(message, wParam, lParam);
    });
    GuiThread::handles()[m_hwnd] = this;

    widget->installEventFilter(m_bridge.get());
    // Keys go to the widget that has the focus, which is the input widget where a class names a
    // different one. It needs the filter as well, or its keys would bypass the messages.
    if (QWidget* input = inputWidget(); input && input != widget)
        input->installEventFilter(m_bridge.get());
    // The bridge is the context object of the connection, so resetting the bridge also disconnects
    // it, and a widget that dies after Detach no longer calls into this window.
    QObject::connect(widget, &QObject::destroyed, m_bridge.get(),
                     [this, widget] { widgetDestroyed(widget); });
    // Called last, when the maps, the handle and the filter are in place, so an override can
    // already send messages and set timers.
    OnAttach();
    return true;
}

// Gives the widget back undeleted, or null if none was attached. PostNcDestroy is not called on
// this path.
QWidget* CWnd::Detach() {
    QWidget* widget = m_widget;
    if (widget)
        detachWidget(true);
    return widget;
}

// OnDetach comes first, while the widget, the bridge and the handle are all still there. A
// suspended window is not told again, since suspend has already called it.
void CWnd::detachWidget(bool widgetAlive) {
    QWidget* widget = m_widget;
    if (widgetAlive && widget && !m_suspended)
        OnDetach();
    if (widgetAlive && widget) {
        widget->removeEventFilter(m_bridge.get());
        if (QWidget* input = inputWidget(); input && input != widget)
            input->removeEventFilter(m_bridge.get());
    }
    auto& map = GuiThread::widgets();
    // A suspended window is not the one the map names, and must leave the entry of the later
    // window alone.
    if (auto it = map.find(widget); it != map.end() && it->second == this) {
        // The widget goes back to the object it was taken from, provided that one still holds it;
        // otherwise the widget is left without a window object.
        if (m_previousOwner && m_previousOwner->m_widget == widget) {
            it->second = m_previousOwner;
            if (widgetAlive)
                m_previousOwner->resume();
        } else {
            map.erase(it);
        }
    }
    m_previousOwner = nullptr;
    if (m_hwnd) {
        GuiThread::handles().erase(m_hwnd);
        if (GuiThread::isGuiThread())
            messages::destroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    m_bridge.reset();
    m_widget = nullptr;
    m_suspended = false;
}

// Cuts the window off from Qt events but keeps its widget, its handle and the connection that
// reports the widget's end, so messages sent to the handle still arrive.
void CWnd::suspend() {
    if (m_suspended || !m_widget)
        return;
    m_suspended = true;
    OnDetach();
    m_bridge->removePopups();
    m_widget->removeEventFilter(m_bridge.get());
    if (QWidget* input = inputWidget(); input && input != m_widget)
        input->removeEventFilter(m_bridge.get());
}

// Undoes suspend and calls OnAttach again. OnAttach and OnDetach can therefore run several times
// in a window's life, and what one sets up the other has to undo.
void CWnd::resume() {
    if (!m_suspended || !m_widget)
        return;
    m_suspended = false;
    m_widget->installEventFilter(m_bridge.get());
    if (QWidget* input = inputWidget(); input && input != m_widget)
        input->installEventFilter(m_bridge.get());
    OnAttach();
}

// The way out when something else deletes the widget, such as its Qt parent. OnDetach is left out
// here, because an override would expect a widget it can still use.
void CWnd::widgetDestroyed(QWidget* widget) {
    // The widget is half destroyed already: forget it, touch nothing of it.
    auto& map = GuiThread::widgets();
    if (auto it = map.find(widget); it != map.end() && it->second == this)
        map.erase(it);
    // An earlier object on the same widget is not resumed: it has its own connection to the
    // widget's end and cleans up through that.
    m_previousOwner = nullptr;
    m_suspended = false;
    if (m_hwnd) {
        GuiThread::handles().erase(m_hwnd);
        messages::destroyWindow(m_hwnd);
        m_hwnd = nullptr;
    }
    m_widget = nullptr;
    // We run inside the bridge's slot; Qt keeps the slot alive through the call, so the bridge may go.
    m_bridge.reset();
    // Must stay the last statement, since an override may delete the object.
    PostNcDestroy();
}

// The control needs a window object already, as GetDlgItem finds nothing otherwise. That object is
// suspended and this one takes over its widget and style. False if the parent or the control is
// missing, or if this object already has a widget.
bool CWnd::SubclassDlgItem(int id, CWnd* parent) {
    if (!parent)
        return false;
    CWnd* control = parent->GetDlgItem(id);
    return control && Attach(control->widget());
}

// Sends WM_DESTROY to this window and then to its descendants, detaches, hides the widget and
// leaves its deletion to the event loop. False if there is no widget.
bool CWnd::DestroyWindow() {
    if (!m_widget)
        return false;
    sendDestroy();
    // As in Windows, the child windows hear of their end after their parent, before anything goes:
    // a view in a frame undoes what it holds (timers, clients, flags) in its own OnDestroy.
    if (m_widget) {
        // An OnDestroy may delete widgets further down the list. The QPointers turn null for
        // those, and the window object is looked up only when its turn comes.
        std::vector<QPointer<QWidget>> children;
        for (QWidget* child : m_widget->findChildren<QWidget*>())
            children.emplace_back(child);
        for (const QPointer<QWidget>& child : children)
            if (CWnd* window = child ? FromWidget(child) : nullptr; window && window != this)
                window->sendDestroy();
    }
    QWidget* widget = m_widget;
    m_closing = true;
    detachWidget(true);
    m_closing = false;
    if (widget) {
        widget->hide();
        widget->deleteLater(); // we may be inside one of its event handlers
    }
    // An override may delete the object, so no member may be touched after this call.
    PostNcDestroy();
    return true;
}

void CWnd::sendDestroy() {
    if (m_destroySent)
        return;
    // Set before the message goes out, so a handler that calls DestroyWindow, or the end of the
    // handle later on, does not send WM_DESTROY a second time.
    m_destroySent = true;
    WindowProc(WM_DESTROY, 0, 0);
}

int CWnd::GetDlgCtrlID() const {
    return m_widget ? m_widget->property(kCtrlIdProperty).toInt() : 0;
}

void CWnd::SetDlgCtrlID(int id) {
    if (m_widget)
        m_widget->setProperty(kCtrlIdProperty, id);
}

// Skips widgets without a window object, such as layout containers. The search does not stop at a
// top-level widget, so the window that owns a dialog is found as its parent.
CWnd* CWnd::GetParent() const {
    if (!m_widget)
        return nullptr;
    for (QWidget* w = m_widget->parentWidget(); w; w = w->parentWidget()) {
        if (CWnd* wnd = FromWidget(w))
            return wnd;
    }
    return nullptr;
}

// Gives the outermost window object up to and including the top-level widget; if that widget has
// none, the nearest one below it. Unlike GetParent it does not go on to an owner.
CWnd* CWnd::GetTopLevelParent() const {
    if (!m_widget)
        return nullptr;
    CWnd* found = const_cast<CWnd*>(this);
    for (QWidget* w = m_widget; w; w = w->parentWidget()) {
        if (CWnd* wnd = FromWidget(w))
            found = wnd;
        if (w->isWindow())
            break;
    }
    return found;
}

CWnd* CWnd::GetDlgItem(int id) const {
    if (!m_widget)
        return nullptr;
    // Controls are the window's children, possibly inside layout containers that have no id.
    std::vector<QWidget*> level{m_widget};
    while (!level.empty()) {
        std::vector<QWidget*> next;
        for (QWidget* parent : level) {
            for (QObject* child : parent->children()) {
                if (!child->isWidgetType())
                    continue;
                auto* w = static_cast<QWidget*>(child);
                const QVariant value = w->property(kCtrlIdProperty);
                if (value.isValid()) {
                    if (value.toInt() == id)
                        return FromWidget(w);
                } else if (!FromWidget(w) && !w->isWindow()) {
                    // Only plain containers are entered. A child with an id, one with its own
                    // window object and a top-level widget are borders: a control with id 5 in a
                    // layout container is found, one with id 5 inside a child window is not.
                    next.push_back(w);
                }
            }
        }
        level.swap(next);
    }
    return nullptr;
}

void CWnd::SetWindowText(std::wstring_view view) {
    const QString text = QString::fromWCharArray(view.data(), qsizetype(view.size()));
    if (!m_widget)
        return;
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget))
        button->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(m_widget))
        group->setTitle(text);
    else if (qobject_cast<QLabel*>(m_widget))
        ControlFactory::setStaticText(m_widget, text.toStdWString());
    else if (auto* line = qobject_cast<QLineEdit*>(m_widget))
        line->setText(text);
    else
        m_widget->setWindowTitle(text);
}

std::wstring CWnd::GetWindowText() const {
    if (!m_widget)
        return {};
    if (auto* button = qobject_cast<QAbstractButton*>(m_widget))
        return button->text().toStdWString();
    if (auto* group = qobject_cast<QGroupBox*>(m_widget))
        return group->title().toStdWString();
    if (auto* label = qobject_cast<QLabel*>(m_widget)) {
        // The property, where it is set, holds the text as given and comes before what the label
        // shows, so the two may differ.
        const QVariant raw = label->property("orvantaText");
        return (raw.isValid() ? raw.toString() : label->text()).toStdWString();
    }
    if (auto* line = qobject_cast<QLineEdit*>(m_widget))
        return line->text().toStdWString();
    return m_widget->windowTitle().toStdWString();
}

// A snapshot of the widget's font. The pointer is valid until the next GetFont on this window or
// until the window goes; changing the object has no effect on the widget.
CFont* CWnd::GetFont() const {
    if (!m_widget)
        return nullptr;
    m_font = std::make_unique<CFont>(CFont::fromQFont(m_widget->font()));
    return m_font.get();
}

void CWnd::SetFont(CFont* font, bool) {
    if (m_widget && font && font->created())
        m_widget->setFont(font->toScreenFont());
}

void CWnd::SetDlgItemText(int id, std::wstring_view text) {
    if (CWnd* item = GetDlgItem(id))
        item->SetWindowText(text);
}

std::wstring CWnd::GetDlgItemText(int id) const {
    CWnd* item = GetDlgItem(id);
    return item ? item->GetWindowText() : std::wstring();
}

// Text that is not a whole decimal number gives 0, and so does a negative one when isSigned is
// false: "-5" then sets translated to false. As 0 is also a valid value, only translated tells
// failure from zero. A signed negative comes back as the UINT with the same bits.
UINT CWnd::GetDlgItemInt(int id, bool* translated, bool isSigned) const {
    const QString text = QString::fromStdWString(GetDlgItemText(id)).trimmed();
    bool ok = false;
    long long value = text.toLongLong(&ok);
    if (ok && !isSigned && value < 0)
        ok = false;
    if (translated)
        *translated = ok;
    return ok ? UINT(value) : 0;
}

void CWnd::SetDlgItemInt(int id, int value, bool isSigned) {
    SetDlgItemText(id, isSigned ? std::to_wstring(value) : std::to_wstring(UINT(value)));
}

// Any state but BST_UNCHECKED checks the button. A missing control, or one that is not a button,
// is ignored.
void CWnd::CheckDlgButton(int id, int check) {
    CWnd* item = GetDlgItem(id);
    if (auto* button = item ? qobject_cast<QAbstractButton*>(item->widget()) : nullptr)
        button->setChecked(check != BST_UNCHECKED);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    CWnd* item = GetDlgItem(id);
    auto* button = item ? qobject_cast<QAbstractButton*>(item->widget()) : nullptr;
    return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// With first 10, last 12 and check 11, the buttons 10 and 12 are cleared and 11 is set. Ids in the
// range that have no button are passed over.
void CWnd::CheckRadioButton(int first, int last, int check) {
    // Dialogs name the group by its two ends in either order.
    for (int id = std::min(first, last); id <= std::max(first, last); ++id)
        CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
}

// The result is whether the window was visible before, not whether the command worked, so the
// state is read ahead of the switch.
bool CWnd::ShowWindow(int command) {
    if (!m_widget)
        return false;
    const bool wasVisible = IsWindowVisible();
    QWidget* target = m_widget;
    switch (command) {
    case SW_HIDE:
        target->hide();
        m_style &= ~WS_VISIBLE;
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
        target->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        if (target->isWindow() && !target->isMaximized()) {
            // A window manager maximises the window; without one (a bare X server) nobody would, so
            // the window takes the screen's work area itself.
            if (QScreen* screen = target->screen() ? target->screen() : QGuiApplication::primaryScreen())
                target->setGeometry(screen->availableGeometry());
        }
        target->showMaximized();
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
        // Top-level and MDI windows have a minimised or maximised state to come back from; other
        // child widgets are just shown.
        if (target->isWindow() || qobject_cast<QMdiSubWindow*>(target))
            target->showNormal();
        else
            target->show();
        break;
    default:
        target->show();
        break;
    }
    if (command != SW_HIDE)
        m_style |= WS_VISIBLE;
    if (target->isWindow() && (command == SW_SHOWMAXIMIZED || command == SW_SHOWNORMAL || command == SW_RESTORE)) {
        // These commands activate the window, as they do in Windows; without a window manager nobody
        // else gives it the keyboard.
        target->raise();
        target->activateWindow();
    }
    return wasVisible;
}

bool CWnd::IsWindowVisible() const {
    if (!m_widget)
        return false;
    // A child counts as visible when it would show with its parent, as a child window's style says.
    return m_widget->isWindow() ? m_widget->isVisible() : m_widget->isVisibleTo(m_widget->parentWidget());
}

// As in Windows, true means that the window was disabled before the call.
bool CWnd::EnableWindow(bool enable) {
    if (!m_widget)
        return false;
    const bool wasDisabled = m_widget->testAttribute(Qt::WA_Disabled);
    m_widget->setEnabled(enable);
    return wasDisabled;
}

// Qt sets this attribute on the children of a disabled widget too, so a control in a disabled
// parent reports itself disabled.
bool CWnd::IsWindowEnabled() const {
    return m_widget && !m_widget->testAttribute(Qt::WA_Disabled);
}

bool CWnd::IsIconic() const {
    return m_widget && m_widget->isMinimized();
}
bool CWnd::IsZoomed() const {
    return m_widget && m_widget->isMaximized();
}

CWnd* CWnd::SetFocus() {
    CWnd* previous = GetFocus();
    if (m_widget) {
        QWidget* target = inputWidget() ? inputWidget() : m_widget.data();
        target->setFocus(Qt::OtherFocusReason);
    }
    return previous;
}

// The focus often rests on an inner widget without a window object, so the search climbs to the
// nearest ancestor that has one.
CWnd* CWnd::GetFocus() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (CWnd* wnd = FromWidget(w))
            return wnd;
    }
    return nullptr;
}

// Visibility and the disabled state are read from the widget, which Qt can change without m_style
// hearing of it; the other bits come from m_style.
DWORD CWnd::GetStyle() const {
    DWORD style = m_style & ~(WS_VISIBLE | WS_DISABLED);
    if (IsWindowVisible())
        style |= WS_VISIBLE;
    if (m_widget && m_widget->testAttribute(Qt::WA_Disabled))
        style |= WS_DISABLED;
    return style;
}

bool CWnd::ModifyStyle(DWORD remove, DWORD add) {
    const DWORD before = GetStyle();
    // A bit in both masks ends up set, as add is applied last. Only WS_VISIBLE and WS_DISABLED act
    // on the widget: removing WS_VISIBLE from a visible window leads to SW_HIDE. Changes to other
    // bits are just stored.
    const DWORD after = (before & ~remove) | add;
    m_style = after;
    if ((before ^ after) & WS_VISIBLE)
        ShowWindow(after & WS_VISIBLE ? SW_SHOW : SW_HIDE);
    if ((before ^ after) & WS_DISABLED)
        EnableWindow(!(after & WS_DISABLED));
    return before != after;
}

void CWnd::MoveWindow(int x, int y, int width, int height, bool) {
    if (!m_widget)
        return;
    m_widget->setGeometry(x, y, std::max(0, width), std::max(0, height));
}

void CWnd::MoveWindow(const CRect& rect, bool repaint) {
    MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
}

// Screen coordinates. A top-level window counts with its frame; a child's geometry is relative to
// its parent, so its corner is mapped. Right and bottom lie just outside: a child of 80 by 20 at
// (100, 50) gives (100, 50, 180, 70), where QRect's own right() would be one less.
void CWnd::GetWindowRect(CRect* rect) const {
    if (!rect)
        return;
    if (!m_widget) {
        *rect = CRect();
        return;
    }
    const QRect frame = m_widget->isWindow() ? m_widget->frameGeometry() : m_widget->geometry();
    const QPoint origin = m_widget->isWindow() ? frame.topLeft() : m_widget->mapToGlobal(QPoint(0, 0));
    *rect = CRect(origin.x(), origin.y(), origin.x() + frame.width(), origin.y() + frame.height());
}

void CWnd::GetClientRect(CRect* rect) const {
    if (rect)
        *rect = m_widget ? CRect(0, 0, m_widget->width(), m_widget->height()) : CRect();
}

void CWnd::ScreenToClient(CRect* rect) const {
    if (!rect || !m_widget)
        return;
    const QPoint origin = m_widget->mapToGlobal(QPoint(0, 0));
    rect->OffsetRect(-origin.x(), -origin.y());
}

void CWnd::ClientToScreen(CRect* rect) const {
    if (!rect || !m_widget)
        return;
    const QPoint origin = m_widget->mapToGlobal(QPoint(0, 0));
    rect->OffsetRect(origin.x(), origin.y());
}

void CWnd::ClientToScreen(CPoint* point) const {
    if (!point || !m_widget)
        return;
    const QPoint at = m_widget->mapToGlobal(QPoint(point->x, point->y));
    *point = CPoint(at.x(), at.y());
}

bool CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
    if (!placement || !m_widget)
        return false;
    QWidget* w = m_widget;
    placement->flags = 0;
    // Minimised is tested first, because a Qt window can be minimised and maximised at once.
    placement->showCmd = w->isMinimized()   ? SW_SHOWMINIMIZED
                         : w->isMaximized() ? SW_SHOWMAXIMIZED
                         : w->isVisible()   ? SW_SHOWNORMAL
                                            : SW_HIDE;
    // For a top-level window this is the rectangle it returns to from the maximised state. When Qt
    // has no valid one, the current geometry stands in.
    const QRect normal = w->isWindow() ? w->normalGeometry() : w->geometry();
    const QRect r = normal.isValid() ? normal : w->geometry();
    placement->rcNormalPosition = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    placement->ptMinPosition = CPoint(-1, -1);
    placement->ptMaxPosition = CPoint(-1, -1);
    return true;
}

bool CWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement) {
    if (!placement || !m_widget)
        return false;
    const CRect& r = placement->rcNormalPosition;
    // An empty rectangle leaves the geometry as it is. The position is set before the show
    // command, so the window does not first appear in its old place.
    if (!r.IsRectEmpty())
        m_widget->setGeometry(r.left, r.top, r.Width(), r.Height());
    ShowWindow(int(placement->showCmd));
    return true;
}

void CWnd::Invalidate(bool) {
    if (m_widget)
        m_widget->update();
}

void CWnd::InvalidateRect(const CRect* rect, bool erase) {
    if (!rect) {
        Invalidate(erase);
        return;
    }
    if (m_widget)
        m_widget->update(QRect(rect->left, rect->top, rect->Width(), rect->Height()).normalized());
}

// Paints before it returns, whereas Invalidate and InvalidateRect only schedule painting, which Qt
// may merge into one pass.
void CWnd::UpdateWindow() {
    if (m_widget)
        m_widget->repaint();
}

void CWnd::BringWindowToTop() {
    if (!m_widget)
        return;
    m_widget->raise();
    if (m_widget->isWindow())
        m_widget->activateWindow();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!m_hwnd)
        return 0;
    return messages::sendMessage(m_hwnd, message, wParam, lParam);
}

bool CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hwnd && messages::postMessage(m_hwnd, message, wParam, lParam);
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapseMs) {
    if (!m_hwnd)
        return 0;
    return messages::setTimer(m_hwnd, id, std::chrono::milliseconds(elapseMs));
}

bool CWnd::KillTimer(UINT_PTR id) {
    return m_hwnd && messages::killTimer(m_hwnd, id);
}

int CWnd::MessageBox(std::wstring_view text, std::wstring_view caption, UINT type) {
    return messageBox(this, text, caption, type);
}

// The message is kept on a stack so that Default can find it; a handler that sends this window
// another message puts a second entry on top.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    m_current.push_back(MSG{m_hwnd, message, wParam, lParam});
    // Takes the entry off again on return and on an exception. If a handler has deleted the
    // window, the vector is gone with it, and the shared flag prevents the access.
    struct Pop {
        std::vector<MSG>& stack;
        std::shared_ptr<bool> alive;
        ~Pop() {
            if (*alive)
                stack.pop_back();
        }
    } pop{m_current, m_alive};

    // The latest handler of a message wins: a derived class's takes the place of its base's.
    for (auto entry = m_messages.rbegin(); entry != m_messages.rend(); ++entry) {
        // A registered handler replaces the On method below altogether. It must call Default
        // itself if the widget is to get the event.
        if (entry->message == message)
            return entry->handler(wParam, lParam);
    }
    switch (message) {
    case WM_COMMAND:
        return OnCommand(wParam, lParam) ? 0 : DefWindowProc(message, wParam, lParam);
    case WM_NOTIFY: {
        LRESULT result = 0;
        if (OnNotify(wParam, lParam, &result))
            return result;
        return DefWindowProc(message, wParam, lParam);
    }
    case WM_KEYDOWN:
        OnKeyDown(UINT(wParam), LOWORD(UINT_PTR(lParam)), HIWORD(UINT_PTR(lParam)));
        return 0;
    case WM_CHAR:
        OnChar(UINT(wParam), LOWORD(UINT_PTR(lParam)), HIWORD(UINT_PTR(lParam)));
        return 0;
    case WM_TIMER:
        OnTimer(wParam);
        return 0;
    case WM_SIZE:
        OnSize(UINT(wParam), LOWORD(UINT_PTR(lParam)), HIWORD(UINT_PTR(lParam)));
        return 0;
    case WM_SETFOCUS:
        // The other window in the change of focus is not passed on: OnSetFocus and OnKillFocus are
        // given null here.
        OnSetFocus(nullptr);
        return 0;
    case WM_KILLFOCUS:
        OnKillFocus(nullptr);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_DESTROY:
        OnDestroy();
        return 0;
    default:
        return DefWindowProc(message, wParam, lParam);
    }
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A message that came from a Qt event: let the widget have the event.
    if (!m_dispatch.empty()) {
        Dispatch& d = *m_dispatch.back();
        // A handler that replaced the character does not match: for a typed "a" (97) passed on as
        // 65, the test fails, the original event is consumed and synthesizeChar enters "A". lParam
        // is not compared, so a changed repeat count still passes the original event.
        if (d.message == message && d.wParam == wParam) {
            d.passed = true;
            return 0;
        }
    }
    switch (message) {
    case WM_KEYDOWN:
        synthesizeKey(UINT(wParam));
        return 0;
    case WM_CHAR:
        synthesizeChar(UINT(wParam));
        return 0;
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SETTEXT:
        // lParam points to a zero-terminated text; null leaves the window's text alone, and the
        // answer is 1 all the same.
        if (lParam)
            SetWindowText(reinterpret_cast<const wchar_t*>(lParam));
        return 1;
    case WM_COMMANDHELP: {
        // Help requests go to the main window, which asks the help hook.
        CWnd* main = AfxGetMainWnd();
        // The main window has to answer for itself here, or it would send the message to itself
        // without end.
        if (main && main != this)
            return main->SendMessage(message, wParam, lParam);
        showHelp(std::wstring());
        return 1;
    }
    default:
        return 0;
    }
}

// Passes on the message as it arrived, whatever the handler did with its arguments. Outside a
// message it does nothing and returns 0.
LRESULT CWnd::Default() {
    if (m_current.empty())
        return 0;
    const MSG msg = m_current.back();
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

// True if DefWindowProc passed the event on. The record is a local variable, so the result can be
// read even if a handler has deleted the window; m_dispatch only points to it, and so the entry
// must be gone before the function returns.
bool CWnd::dispatchEvent(UINT message, WPARAM wParam, LPARAM lParam) {
    Dispatch d{message, wParam, lParam};
    m_dispatch.push_back(&d);
    struct Pop {
        std::vector<Dispatch*>& stack;
        std::shared_ptr<bool> alive;
        ~Pop() {
            if (*alive)
                stack.pop_back();
        }
    } pop{m_dispatch, m_alive};
    WindowProc(message, wParam, lParam);
    return d.passed;
}

// Stands in for a key press with no matching Qt event behind it, such as a sent WM_KEYDOWN or a
// replaced key. A key that has no Qt counterpart is dropped.
void CWnd::synthesizeKey(UINT vk) {
    QWidget* target = inputWidget() ? inputWidget() : m_widget.data();
    if (!target)
        return;
    const int key = qtKeyFromVirtualKey(vk);
    if (key == Qt::Key_unknown)
        return;
    QString text;
    if (vk == VK_BACK)
        text = QStringLiteral("\b");
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // sendEvent delivers before it returns, so the flag covers just this event on its way through
    // the bridge.
    m_synthesizing = true;
    QCoreApplication::sendEvent(target, &press);
    m_synthesizing = false;
}

// Sends the text as single WM_CHAR messages, so that a class's OnChar can refuse or change pasted
// characters just like typed ones. It stops at the first line break: "12", a line break and "34"
// enter "12". False, for a read-only widget or one that is no line edit, leaves the event to the
// widget.
bool CWnd::PasteAsTyped(const QString& text) {
    auto* line = qobject_cast<QLineEdit*>(inputWidget() ? inputWidget() : m_widget.data());
    if (!line || line->isReadOnly())
        return false;
    const std::shared_ptr<bool> alive = m_alive;
    for (QChar c : text) {
        if (c == u'\n' || c == u'\r' || !*alive)
            break;
        SendMessage(WM_CHAR, c.unicode(), 1);
    }
    return true;
}

void CWnd::synthesizeChar(UINT ch) {
    // The bell is what a class's filter puts in place of a refused character: the edit sounds it.
    if (ch == 7)
        MessageBeep(MB_OK);
    QWidget* target = inputWidget() ? inputWidget() : m_widget.data();
    if (!target || (ch < 0x20 && ch != VK_BACK))
        return; // control characters (the refused bell among them) insert nothing
    const QString text = QString(QChar(char16_t(ch)));
    // Qt names a letter key by its capital: "a" (97) gets key 65, Qt::Key_A, while the text
    // carries the "a" to be inserted.
    const int key = ch == VK_BACK ? int(Qt::Key_Backspace) : int(QChar(char16_t(ch)).toUpper().unicode());
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    m_synthesizing = true;
    QCoreApplication::sendEvent(target, &press);
    m_synthesizing = false;
}

bool CWnd::PreTranslateMessage(MSG&) {
    return false;
}

// Without deep only direct child widgets count, so a window inside a plain layout container is not
// reached, although GetDlgItem would find it.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, bool deep) {
    if (!m_widget)
        return;
    const auto options = deep ? Qt::FindChildrenRecursively : Qt::FindDirectChildrenOnly;
    std::vector<HWND> targets;
    for (QWidget* child : m_widget->findChildren<QWidget*>(QString(), options))
        if (CWnd* window = FromWidget(child); window && window != this)
            targets.push_back(window->GetSafeHwnd());
    // A handler may destroy windows: each is looked up again before it is sent the message.
    for (HWND hwnd : targets)
        if (CWnd* window = FromHandle(hwnd))
            window->SendMessage(message, wParam, lParam);
}

void CWnd::UpdateDialogControls(CCmdTarget* target, bool disableIfNoHandler) {
    if (!m_widget || !target)
        return;
    for (QAbstractButton* button : m_widget->findChildren<QAbstractButton*>()) {
        CWnd* control = FromWidget(button);
        const int id = control ? control->GetDlgCtrlID() : 0;
        if (id <= 0)
            continue;
        CCmdUI ui{UINT(id)};
        ui.DoUpdate(*target, disableIfNoHandler);
        // Without disableIfNoHandler, a button whose enabled state no handler has set keeps the
        // state it had.
        if (ui.enableChanged() || disableIfNoHandler)
            control->EnableWindow(ui.enabled());
    }
}

// Acts as if the user pressed the control. A disabled one throws, since click() on it would
// silently do nothing. Where the control is missing or is not a button, the command message is
// sent directly.
void CWnd::PressButton(int id) {
    CWnd* control = GetDlgItem(id);
    if (control && !control->IsWindowEnabled())
        throw std::logic_error("control " + std::to_string(id) + " is disabled and cannot be pressed");
    if (auto* button = control ? qobject_cast<QAbstractButton*>(control->widget()) : nullptr) {
        button->click();
        return;
    }
    SendMessage(WM_COMMAND, MAKEWPARAM(UINT(id), BN_CLICKED), control ? LPARAM(control->GetSafeHwnd()) : 0);
}

// The widget that gets the focus, the event filter and the synthesized keys; by default the
// window's own.
QWidget* CWnd::inputWidget() const {
    return m_widget;
}

bool CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The id is in the low word, the code in the high word. For id 100 with code 1, a zero lParam
    // means an accelerator and goes to OnCmdMsg, while a control's handle there leads to the
    // search in m_controls.
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    // A command from a menu (code 0) or an accelerator (code 1) has no control; lParam tells them
    // from control notifications with the same codes.
    if (code != BN_CLICKED && lParam == 0)
        return OnCmdMsg(UINT(id), CN_COMMAND, nullptr, false);
    if (code != BN_CLICKED) {
        // The first entry that fits wins, the reverse of m_messages, where the latest does: a
        // second onControl for the same id and code has no effect.
        for (const ControlEntry& entry : m_controls) {
            if (entry.id == id && entry.code == code) {
                entry.handler();
                return true;
            }
        }
        return false;
    }
    // A click and a menu command both arrive here, so a handler registered for a button's click
    // also runs for a menu item with the same id. Unclaimed commands go on to OnCmdMsg.
    for (const ControlEntry& entry : m_controls) {
        if (entry.id == id && entry.code == BN_CLICKED) {
            entry.handler();
            return true;
        }
    }
    return OnCmdMsg(UINT(id), CN_COMMAND, nullptr, false);
}

bool CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header)
        return false;
    for (const NotifyEntry& entry : m_notifies) {
        if (entry.id == header->idFrom && entry.code == header->code) {
            // The answer is 0 unless the handler sets it; it becomes the result of WindowProc and
            // so reaches the sender.
            LRESULT answer = 0;
            entry.handler(*header, answer);
            if (result)
                *result = answer;
            return true;
        }
    }
    return false;
}

// The key or character given, not the message's: a subclass passes on what it replaced.
void CWnd::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    DefWindowProc(WM_KEYDOWN, key, LPARAM((repeat & 0xFFFF) | ((flags & 0xFFFF) << 16)));
}
void CWnd::OnChar(UINT ch, UINT repeat, UINT flags) {
    DefWindowProc(WM_CHAR, ch, LPARAM((repeat & 0xFFFF) | ((flags & 0xFFFF) << 16)));
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {}

// Needs an attached window, otherwise it does nothing. Key presses in the pop-up then reach this
// window as WM_KEYDOWN before the pop-up handles them.
void CWnd::routeKeysFrom(QWidget* popup) {
    if (m_bridge && popup)
        m_bridge->addPopup(popup);
}

void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnDestroy() {}
// Reached from DestroyWindow and from the widget's own end, after the object has let go of widget
// and handle.
void CWnd::PostNcDestroy() {}
void CWnd::OnPaint(CDC&) {}
void CWnd::OnAttach() {}
void CWnd::OnDetach() {}

// The handle in lParam is what lets the parent's OnCommand tell this notification from an
// accelerator with the same code.
void CWnd::NotifyParent(UINT code) {
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_COMMAND, MAKEWPARAM(UINT(GetDlgCtrlID()), code), LPARAM(m_hwnd));
}

// Fills in the sender's fields itself, so the caller sets only what its own notification adds. The
// parent works on the caller's header, whose changes can be read after the call; without a parent
// the answer is 0.
LRESULT CWnd::NotifyParent(NMHDR& header, int code) {
    header.from = this;
    header.idFrom = GetDlgCtrlID();
    header.code = code;
    CWnd* parent = GetParent();
    return parent ? parent->SendMessage(WM_NOTIFY, WPARAM(header.idFrom), reinterpret_cast<LPARAM>(&header))
                  : 0;
}

void CWnd::onMessage(UINT message, std::function<LRESULT(WPARAM, LPARAM)> handler) {
    m_messages.push_back({message, std::move(handler)});
}

void CWnd::onControl(int id, UINT code, std::function<void()> handler) {
    m_controls.push_back({id, code, std::move(handler)});
}

void CWnd::onNotify(int id, int code, std::function<void(NMHDR&, LRESULT&)> handler) {
    m_notifies.push_back({id, code, std::move(handler)});
}

// Takes ownership. The returned pointer stays valid while the list grows, until releaseChildren or
// the end of this window.
CWnd* CWnd::adoptChild(std::unique_ptr<CWnd> child) {
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

// Deletes the window objects, not their widgets: each destructor just detaches. Pointers from
// adoptChild are invalid afterwards.
void CWnd::releaseChildren() {
    m_children.clear();
}

} // namespace platform::ui
