#pragma once

// The GUI thread's side of the layer (internal): drives the thread's message queue from Qt's event
// loop, keeps the maps from widgets and handles to their CWnd objects, runs the pre-translation of
// keys and mouse buttons, and turns F1 into a help request.

#include "platform/system/Export.h"
#include "platform/system/Messages.h"
#include "platform/ui/UiDefs.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <exception>
#include <unordered_map>
#include <vector>

class QWidget;

namespace platform::ui {

class CWnd;

class GuiThread : public QObject, public messages::QueueDriver {
public:
    // Created on first use, on the thread that runs the QApplication, and owned by it.
    static GuiThread& instance();
    static bool isGuiThread();

    static std::unordered_map<const QWidget*, CWnd*>& widgets();
    static std::unordered_map<HWND, CWnd*>& handles();

    // Gives an exception that escaped a handler called from Qt's loop to the application object
    // (CWinApp::ProcessWndProcException), or logs it when there is none.
    static void reportException(std::exception_ptr error, const MSG& msg);

    // Walks msg from its window up to the top-level window; true when a window consumed it.
    static bool walkPreTranslateTree(MSG& msg);

    void wake() noexcept override;

    // Idle-time refresh timers (a frame's control bars): a timer whose tick finds that nothing came
    // to the thread since the tick before rests, and starts again at the thread's next event, so a
    // program at rest is not woken by them. Their own ticks are not counted as something that came.
    static QTimer* makeIdleTimer(QObject* parent);
    ORVANTA_EXPORT static const QString& idleTimerName();
    // Events the thread has had, other than ticks of idle timers.
    std::uint64_t activity() const { return m_activity; }
    void rest(QTimer* idleTimer);

    ~GuiThread() override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    GuiThread();
    void pump();

    std::atomic<bool> m_woken{false};
    QTimer m_timer;
    const QEvent* m_lastInput = nullptr;
    // Guarded: a receiver's own handler may delete it (a splash gone on a click), and a later event
    // can come at the address of the one before.
    QPointer<QObject> m_lastReceiver;
    std::uint64_t m_activity = 0;
    std::vector<QPointer<QTimer>> m_resting;
};

} // namespace platform::ui
