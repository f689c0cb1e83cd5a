#pragma once

// A CommandClient its sender can wait on: the way views and state machines wait for the answer of
// a queued command. The wait runs on the driver's clock and ends on the answer, on abort(), on a
// communication loss of the driver (also one already reported when the wait begins) or at its
// time-out. Build it on the waiting thread's stack, queue commands with it as their client, wait,
// and let it go: its destructor withdraws it from the driver, queued requests included.

#include "appcore/instruments/CommandClient.h"
#include "platform/system/Export.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace HVXCMN {
class IClockSleeper;
}

namespace LX_41 {

class C_Viscometer;

class ORVANTA_EXPORT CommandWait : public CommandClient {
public:
    enum class Outcome { answered, refused, timedOut, linkLost, aborted };

    explicit CommandWait(C_Viscometer& driver);
    CommandWait(const CommandWait&) = delete;
    CommandWait& operator=(const CommandWait&) = delete;
    ~CommandWait();

    // Waits for the next answer since construction or the last wait that ended on one. refused:
    // the instrument did not take the command twelve times. A thread that holds a sleeper of the
    // driver's clock for its whole life waits on that one (a stopped sleeper ends the wait as
    // aborted); otherwise the wait makes its own.
    Outcome wait(std::chrono::milliseconds timeout, HVXCMN::IClockSleeper* own = nullptr);
    // The answer's text: the two code letters the instrument acknowledged ("ST" after CST).
    std::wstring answer() const;
    // Ends a wait in progress, and every later one, with aborted. Any thread.
    void abort();

    // Driver side: the answer (called with the driver's command locks held) and the loss.
    void onCommandResponse(std::wstring reply) override;
    void linkLost();

private:
    void wakeLocked();

    C_Viscometer& m_driver;
    mutable std::mutex m_mutex;
    bool m_answered = false;
    bool m_aborted = false;
    bool m_linkLost = false;
    std::wstring m_answer;
    HVXCMN::IClockSleeper* m_sleeper = nullptr; // the waiting thread's, while it waits
};

} // namespace LX_41
