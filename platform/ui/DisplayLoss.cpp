#include "platform/ui/DisplayLoss.h"

#include "platform/ui/GuiThread.h"
#include "platform/ui/ModalHook.h"

#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <utility>

namespace platform::ui {

namespace {

DisplayLoss* g_current = nullptr; // GUI thread
// Read by messages from any thread.
std::atomic<QtMessageHandler> g_previous{nullptr};
// Once the loss is being handled, the warnings that follow (every call on the broken connection
// may give one) only go on to the previous handler.
std::atomic<bool> g_handling{false};

} // namespace

struct DisplayLossAccess {
    static void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (const QtMessageHandler previous = g_previous.load())
            previous(type, context, text);
        if (type == QtDebugMsg || type == QtInfoMsg || !GuiThread::isGuiThread() || !g_current ||
            g_handling.load() || !DisplayLoss::connectionBroken())
            return;
        g_handling = true;
        // The object may go within its own function (the program's end destroys it).
        const std::function<void()> lost = g_current->m_lost;
        {
            // No modal window can run its loop, nor be seen.
            ScopedModalHook nobody([](ModalRequest& request) { return request.kind == ModalKind::PopupMenu ? 0 : IDCANCEL; });
            if (lost)
                lost();
        }
        // Not back into Qt, which may go on using what the function ended, and exits anyway.
        std::exit(kDisplayLostExitCode);
    }
};

DisplayLoss::DisplayLoss(std::function<void()> lost) : m_lost(std::move(lost)) {
    g_current = this;
    // The handler before, known before this one takes over; meanwhile Qt's default prints.
    g_previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(&DisplayLossAccess::onMessage);
}

DisplayLoss::~DisplayLoss() {
    if (g_current != this)
        return;
    qInstallMessageHandler(g_previous);
    g_current = nullptr;
}

bool DisplayLoss::connectionBroken() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

bool driveMessagesUntil(const std::function<bool()>& done, messages::Clock::time_point deadline) {
    while (!done()) {
        if (!messages::waitMessage(deadline))
            break;
        try {
            if (messages::pumpMessages().quit)
                break;
        } catch (...) {
            GuiThread::reportException(std::current_exception(), MSG{});
        }
    }
    return done();
}

} // namespace platform::ui
