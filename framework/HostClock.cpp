/*
 * Shares one replaceable clock behind a mutex and builds pauses on it that keep the clock they
 * began with.
 */
#include "framework/HostClock.h"

#include "utilities/ProcessClock.h"

#include <mutex>

namespace ORVANTA_CMN {

namespace {

std::mutex g_hostClockMutex;
std::shared_ptr<HVXCMN::IClock> g_hostClock;

} // namespace

std::shared_ptr<HVXCMN::IClock> hostClock() {
    std::lock_guard lock(g_hostClockMutex);
    return g_hostClock ? g_hostClock : HVXCMN::processClock();
}

void setHostClock(std::shared_ptr<HVXCMN::IClock> clock) {
    std::lock_guard lock(g_hostClockMutex);
    g_hostClock = std::move(clock);
}

// The sleeper comes from m_clock, so m_clock must stay declared first.
HostPause::HostPause() : m_clock(hostClock()), m_sleeper(m_clock->makeSleeper()) {}

void HostPause::sleepFor(std::chrono::milliseconds period, const std::function<bool()>& cut) {
    // Fixed once, so a wake that leaves cut false does not lengthen the pause.
    const HVXCMN::IClock::TimePoint until = m_clock->now() + period;
    while (!cut() && m_clock->now() < until) {
        if (!m_sleeper->sleepUntil(until))
            return;
    }
}

void HostPause::wake() {
    m_sleeper->wake();
}

} // namespace ORVANTA_CMN
