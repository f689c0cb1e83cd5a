/*
 * Drives the message queue from Qt's event loop and offers key and mouse presses to the window
 * objects before Qt handles them. The queue calls wake(), which posts one event; that event leads
 * to pump(), which runs the waiting messages and sets a timer for the next one due. The
 * application-wide event filter turns a press into an MSG for the nearest window object, sends it
 * through pre-translation, and swallows the event if it was consumed. The same filter counts
 * activity and restarts resting idle timers. The object needs a QApplication and is owned by it.
 */
#include "platform/ui/GuiThread.h"

#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <utility>

namespace platform::ui {

namespace {

Q_LOGGING_CATEGORY(uiLog, "platform.ui")

const QEvent::Type kPumpEvent = QEvent::Type(QEvent::User + 0x3A1);

// Becomes null by itself when the application object deletes its child, so instance() can then
// make a new one instead of returning a dangling pointer.
QPointer<GuiThread>& current() {
    static QPointer<GuiThread> instance;
    return instance;
}

// Starts at the widget itself, so a plain Qt child without a window object of its own counts as
// part of the closest enclosing one.
CWnd* nearestWindow(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (CWnd* wnd = CWnd::FromWidget(w))
            return wnd;
    }
    return nullptr;
}

// Strict: an object is not its own ancestor, and a null object has none. The event filter relies
// on both to treat a press as new.
bool isAncestor(QObject* ancestor, QObject* object) {
    for (QObject* o = object ? object->parent() : nullptr; o; o = o->parent()) {
        if (o == ancestor)
            return true;
    }
    return false;
}

} // namespace

const QString& GuiThread::idleTimerName() {
    static const QString name = QStringLiteral("orvanta-idle-timer");
    return name;
}

GuiThread::GuiThread() {
    m_timer.setSingleShot(true);
    // On time, not early: a coarse timer may fire before the message timer is due, and the pump
    // would then only set itself again for the rest, a second wake-up for one timer.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] { pump(); });
    // Installed on the application, the filter sees the events of all objects on the GUI thread
    // before they do, so it must return quickly for those it does not handle.
    qApp->installEventFilter(this);
    messages::installQueueDriver(this);
}

GuiThread::~GuiThread() {
    // The queue must not go on calling wake() on a destroyed object.
    messages::installQueueDriver(nullptr);
}

GuiThread& GuiThread::instance() {
    QPointer<GuiThread>& instance = current();
    if (!instance) {
        if (!qApp)
            qFatal("platform::ui needs a QApplication");
        auto* created = new GuiThread(); // owned by the application object
        created->setParent(qApp);
        instance = created;
    }
    return *instance;
}

bool GuiThread::isGuiThread() {
    return qApp && QThread::currentThread() == qApp->thread();
}

std::unordered_map<const QWidget*, CWnd*>& GuiThread::widgets() {
    static std::unordered_map<const QWidget*, CWnd*> map;
    return map;
}

std::unordered_map<HWND, CWnd*>& GuiThread::handles() {
    static std::unordered_map<HWND, CWnd*> map;
    return map;
}

void GuiThread::reportException(std::exception_ptr error, const MSG& msg) {
    if (CWinApp* app = AfxGetApp()) {
        try {
            app->ProcessWndProcException(error, msg);
            return;
        } catch (...) {
            // The application's handler may throw in its turn; that newer exception is then the
            // one logged below.
            error = std::current_exception();
        }
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCCritical(uiLog) << "unhandled exception in message" << msg.message << ":" << e.what();
    } catch (...) {
        qCCritical(uiLog) << "unhandled exception in message" << msg.message;
    }
}

bool GuiThread::walkPreTranslateTree(MSG& msg) {
    CWnd* wnd = CWnd::FromHandle(msg.hwnd);
    for (QWidget* w = wnd ? wnd->widget() : nullptr; w; w = w->parentWidget()) {
        if (CWnd* target = CWnd::FromWidget(w)) {
            if (target->PreTranslateMessage(msg))
                return true;
        }
        // The top-level window has been asked by now; its owner is not, even though it may be the
        // parent widget.
        if (w->isWindow())
            break;
    }
    return false;
}

void GuiThread::wake() noexcept {
    // Called with the queue's lock held, possibly from another thread: only schedule the pump.
    if (!m_woken.exchange(true))
        QCoreApplication::postEvent(this, new QEvent(kPumpEvent));
}

void GuiThread::pump() {
    // Cleared before the messages run: a message posted meanwhile then schedules another pump.
    // Cleared afterwards, that wake-up could be lost and the message left waiting.
    m_woken = false;
    messages::PumpResult result;
    try {
        result = messages::pumpMessages();
    } catch (...) {
        reportException(std::current_exception(), MSG{});
        wake(); // what the failed handler left behind is still queued
        return;
    }
    if (result.quit) {
        QCoreApplication::exit(result.exitCode);
        return;
    }
    if (result.nextTimer) {
        // Rounded up so that the pump does not come before the timer is due: 2.4 ms left gives a
        // wait of 3 ms. One already overdue gives a negative count, raised to 0.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(*result.nextTimer - messages::Clock::now());
        m_timer.start(int(std::max<long long>(0, wait.count())));
    }
}

bool GuiThread::event(QEvent* event) {
    if (event->type() == kPumpEvent) {
        pump();
        return true;
    }
    return QObject::event(event);
}

QTimer* GuiThread::makeIdleTimer(QObject* parent) {
    auto* timer = new QTimer(parent);
    timer->setObjectName(idleTimerName());
    return timer;
}

void GuiThread::rest(QTimer* idleTimer) {
    idleTimer->stop();
    // Held as a guarded pointer, since the timer's parent may delete it while it rests; the event
    // filter skips those that have gone.
    m_resting.emplace_back(idleTimer);
}

bool GuiThread::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // A tick is recognised by the timer's object name, so a timer not made by makeIdleTimer()
    // counts as activity, and its ticks wake the resting ones.
    if (type != QEvent::Timer || watched->objectName() != idleTimerName()) {
        ++m_activity;
        if (!m_resting.empty()) {
            for (const QPointer<QTimer>& timer : std::exchange(m_resting, {}))
                if (timer)
                    timer->start();
        }
    }
    if (type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) {
        // The press is over; forgetting it keeps a later event at the same address from passing
        // for the same one.
        m_lastInput = nullptr;
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return false;
    if (!watched->isWidgetType())
        return false;
    // Qt offers an ignored event to each parent in turn: pre-translate only at its first receiver.
    if (event == m_lastInput && isAncestor(watched, m_lastReceiver))
        return false;
    m_lastInput = event;
    m_lastReceiver = watched;

    auto* widget = static_cast<QWidget*>(watched);
    CWnd* nearest = nearestWindow(widget);
    if (!nearest)
        return false;

    MSG msg;
    msg.hwnd = nearest->GetSafeHwnd();
    Qt::KeyboardModifiers modifiers;
    if (type == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const UINT vk = virtualKeyFromQt(key->key());
        // Keys without a virtual-key code go straight on to Qt, with no pre-translation.
        if (vk == 0)
            return false;
        modifiers = key->modifiers();
        msg.message = modifiers.testFlag(Qt::AltModifier) ? WM_SYSKEYDOWN : WM_KEYDOWN;
        msg.wParam = vk;
        msg.lParam = 1;
    } else {
        auto* mouse = static_cast<QMouseEvent*>(event);
        modifiers = mouse->modifiers();
        msg.message = mouse->button() == Qt::RightButton    ? WM_RBUTTONDOWN
                      : mouse->button() == Qt::MiddleButton ? WM_MBUTTONDOWN
                                                            : WM_LBUTTONDOWN;
        const QPoint p = mouse->position().toPoint();
        // x goes in the low word and y in the high word: (10, 20) gives 20 * 65536 + 10 = 1310730.
        msg.lParam = LPARAM((p.x() & 0xFFFF) | ((p.y() & 0xFFFF) << 16));
    }

    bool consumed = false;
    // From here to the matching call below GetKeyState() answers with this event's modifiers. The
    // catch-all in between makes sure that the matching call is reached.
    setDispatchedModifiers(modifiers, true);
    try {
        CWinApp* app = AfxGetApp();
        consumed = app ? app->PreTranslateMessage(msg) : walkPreTranslateTree(msg);
        // Only a plain F1 that no window consumed; with Shift or Control it goes on to Qt.
        if (!consumed && msg.message == WM_KEYDOWN && msg.wParam == VK_F1 && modifiers == Qt::NoModifier) {
            // F1 asks the window in front for help: its dialog or frame gets the help request.
            if (CWnd* top = nearest->GetTopLevelParent())
                top->SendMessage(WM_COMMANDHELP, 0, 0);
            consumed = true;
        }
    } catch (...) {
        // Exceptions must not pass through Qt's event delivery, so it ends here and the press
        // counts as handled.
        reportException(std::current_exception(), msg);
        consumed = true;
    }
    setDispatchedModifiers(modifiers, false);
    return consumed;
}

} // namespace platform::ui
