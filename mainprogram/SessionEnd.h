#pragma once

// Takes SIGTERM and SIGHUP (a shutdown of the system, a closed terminal, a service manager's stop),
// and the desktop session's end, as the end of the session: instead of ending the process at once,
// which would leave trays running and lose the errors still queued, the given function runs once
// on the GUI thread. The signals are caught for as long as the object lives; the previous handling
// is put back afterwards. One object per process, made and destroyed on the GUI thread.
//
// A lost display ends the session too, before the toolkit ends the process (DisplayLoss): ending
// runs (unless a signal ran it already), the GUI thread's messages are run without the toolkit's
// loop until the main window is gone (kLostDisplayEndLimit at most), then afterLoop (what the
// program does once its loop has ended), and the process ends with exit code 1. SIGPIPE is ignored
// meanwhile: a write to the gone display must not end the process first.

#include "platform/ui/DisplayLoss.h"

#include <QObject>

#include <chrono>

#include <functional>
#include <memory>

class QSocketNotifier;

class SessionEnd : public QObject {
public:
    // A session end that never gets this far leaves no process behind with nobody to see it.
    static constexpr std::chrono::seconds kLostDisplayEndLimit{60};

    SessionEnd(std::function<void()> ending, std::function<void()> afterLoop);
    ~SessionEnd() override;

    SessionEnd(const SessionEnd&) = delete;
    SessionEnd& operator=(const SessionEnd&) = delete;

private:
    void end();
    void endWithoutDisplay();

    std::function<void()> m_ending;
    std::function<void()> m_afterLoop;
    bool m_ended = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    platform::ui::DisplayLoss m_displayLoss;
};
