#pragma once

// Takes SIGTERM and SIGHUP (a shutdown of the system, a closed terminal, a service manager's stop),
// and the desktop session's end, as the end of the session: instead of ending the process at once,
// which would leave trays running and lose the errors still queued, the given function runs once
// on the GUI thread. The signals are caught for as long as the object lives; the previous handling
// is put back afterwards. One object per process, made and destroyed on the GUI thread.

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class SessionEnd : public QObject {
public:
    explicit SessionEnd(std::function<void()> ending);
    ~SessionEnd() override;

    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    void end();

    std::function<void()> m_ending;
    bool m_ended = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
