#include "mainprogram/SessionEnd.h"

#include "platform/ui/CWinApp.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace {

// The signal handler may only write to a pipe; the GUI thread reads it.
int g_pipe[2] = {-1, -1};

constexpr int kSignals[] = {SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kSignals)];
struct sigaction g_previousPipe;

void onSignal(int number) {
    const int saved = errno;
    const char byte = char(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

SessionEnd::SessionEnd(std::function<void()> ending, std::function<void()> afterLoop)
    : m_ending(std::move(ending)), m_afterLoop(std::move(afterLoop)), m_displayLoss([this] { endWithoutDisplay(); }) {
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
    } else {
        m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
            char buffer[16];
            while (::read(g_pipe[0], buffer, sizeof buffer) > 0) {
            }
            end();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
    // A display whose server has gone must come as its broken connection, not end the process at
    // the next write to it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &g_previousPipe);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(application, &QGuiApplication::commitDataRequest, this, [this] { end(); });
}

SessionEnd::~SessionEnd() {
    ::sigaction(SIGPIPE, &g_previousPipe, nullptr);
    if (g_pipe[0] >= 0) {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        m_notifier.reset();
        ::close(g_pipe[0]);
        ::close(g_pipe[1]);
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void SessionEnd::end() {
    if (m_ended)
        return;
    m_ended = true;
    if (m_ending)
        m_ending();
}

void SessionEnd::endWithoutDisplay() {
    end();
    // The main window's end posts WM_QUIT; a frame closing meanwhile needs its messages run.
    platform::ui::driveMessagesUntil([] { return platform::ui::AfxGetMainWnd() == nullptr; },
                                     platform::messages::Clock::now() + kLostDisplayEndLimit);
    // Destroys this object, most likely.
    const std::function<void()> afterLoop = m_afterLoop;
    if (afterLoop)
        afterLoop();
}
