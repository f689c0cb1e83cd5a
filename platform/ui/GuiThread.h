#pragma once

// The GUI thread's side of the layer (internal): drives the thread's message queue from Qt's event
// loop, keeps the maps from widgets and handles to their CWnd objects, runs the pre-translation of
// keys and mouse buttons, and turns F1 into a help request.

#include "platform/system/Messages.h"
#include "platform/ui/UiDefs.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <exception>
#include <unordered_map>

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
};

} // namespace platform::ui
