#pragma once

// Virtual time for tests that drive the built program: when the environment names a socket path in
// ORVANTA_MANUAL_CLOCK, the program installs a manual clock as the process clock
// (utilities/ProcessClock.h) before any module loads, so that its simulated instruments, their ports
// and links and the actions' status pauses all run on it, and it listens on that path (a local stream
// socket) for a test that moves the clock on. Without the variable the program runs on the steady
// clock and nothing here is made.
//
// The protocol: one command a line, one answer a line ("ok <ms>" with the clock's time in
// milliseconds, or "error <text>").
//   now             the clock's time
//   settle          waits until every simulator and link thread rests
//   advance <ms>    moves the clock on by ms, stopping at every deadline on the way
//   next <ms>       moves it to the next deadline, ms at most
//   run             from now on the channel moves the clock on by itself, from deadline to deadline
//                   as fast as the threads let it (what a test that only waits for results wants);
//                   refused once the program ends, whose end stops the clock whatever came last
//   stop            ends run
// A connection at a time; the next one is taken when it closes. Its own thread.

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace HVXCMN {
class ManualClock;
}

class ManualClockChannel {
public:
    static constexpr char kVariable[] = "ORVANTA_MANUAL_CLOCK";

    // The channel the environment asks for, its clock installed; null when it asks for none or the
    // socket cannot be made (said on standard error).
    static std::unique_ptr<ManualClockChannel> fromEnvironment();

    ManualClockChannel(const ManualClockChannel&) = delete;
    ManualClockChannel& operator=(const ManualClockChannel&) = delete;
    // Stops listening, removes the socket; the clock stays the process's.
    ~ManualClockChannel();

private:
    ManualClockChannel(std::shared_ptr<HVXCMN::ManualClock> clock, int listener, std::string path);
    void serve();
    std::string answer(const std::string& command);
    void runFreely();

    const std::shared_ptr<HVXCMN::ManualClock> m_clock;
    const int m_listener;
    const std::string m_path;
    int m_wake[2] = {-1, -1}; // a pipe that ends the serving thread
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_ending{false};
    std::thread m_pump;
    std::thread m_thread;
};
