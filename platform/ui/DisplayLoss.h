#pragma once

// The end of a program whose display has gone (the X server ended, its connection broke). Qt then
// ends the process with exit(1) from inside its event handling: static objects would be destroyed
// while worker threads still use them, and nothing the program does at its end would run.
//
// While a DisplayLoss object lives, the first warning Qt gives on the GUI thread once the display
// connection is broken (it warns before it exits) runs the given function there, and the process
// then ends with kDisplayLostExitCode. Qt's event loop cannot run any more: the function must do
// without it (driveMessagesUntil drives the GUI thread's message queue), and meanwhile every modal
// window is answered with IDCANCEL (a pop-up menu with no command) instead of waiting for a person.
// Messages go on to the handler that was installed before. One object per process, made and
// destroyed on the GUI thread; it may be destroyed from within its own function.

#include "platform/system/Export.h"
#include "platform/system/Messages.h"

#include <functional>

namespace platform::ui {

inline constexpr int kDisplayLostExitCode = 1; // Qt's own

class ORVANTA_EXPORT DisplayLoss {
public:
    explicit DisplayLoss(std::function<void()> lost);
    ~DisplayLoss();

    DisplayLoss(const DisplayLoss&) = delete;
    DisplayLoss& operator=(const DisplayLoss&) = delete;

    // True when the GUI's connection to its display is broken; false without a display server
    // connection (the offscreen platform).
    static bool connectionBroken();

private:
    friend struct DisplayLossAccess;
    std::function<void()> m_lost;
};

// Runs the GUI thread's messages (sent, posted, timers) without Qt's event loop until done() answers
// true or the deadline passes; answers done(). WM_QUIT ends it too. Exceptions that escape a handler
// are logged. GUI thread.
ORVANTA_EXPORT bool driveMessagesUntil(const std::function<bool()>& done, messages::Clock::time_point deadline);

} // namespace platform::ui
