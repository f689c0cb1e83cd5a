/*
 * Lets a thread sleep until another thread delivers an outcome. The driver's callbacks and abort()
 * set flags under one mutex and wake the sleeper; the waiting loop then reads the flags again and
 * decides. The constructor registers the object with the driver and the destructor removes it, so
 * the driver must outlive it.
 */
#include "legacy/driver/CommandWait.h"

#include "legacy/driver/C_Viscometer.h"
#include "utilities/IClock.h"
#include "utilities/IClockSleeper.h"

namespace LX_41 {

CommandWait::CommandWait(C_Viscometer& driver) : m_driver(driver) { m_driver.AddWait(this); }

CommandWait::~CommandWait() { m_driver.RemoveWait(this); }

CommandWait::Outcome CommandWait::wait(std::chrono::milliseconds timeout, HVXCMN::IClockSleeper* own) {
    HVXCMN::IClock& clock = m_driver.Clock();
    const auto deadline = clock.now() + timeout;
    const std::unique_ptr<HVXCMN::IClockSleeper> made = own ? nullptr : clock.makeSleeper();
    HVXCMN::IClockSleeper* const sleeper = own ? own : made.get();
    // Asked before this wait's lock: the driver calls linkLost with its wait list locked.
    const bool lostAlready = m_driver.IsLinkLost();
    std::unique_lock lock(m_mutex);
    m_sleeper = sleeper;
    Outcome outcome = Outcome::timedOut;
    for (;;) {
        if (m_aborted) {
            outcome = Outcome::aborted;
            break;
        }
        // Tested before link loss and the deadline, so an answer that is already in wins over
        // both. Clearing the flag makes the next wait need a fresh answer, while m_aborted stays
        // set.
        if (m_answered) {
            m_answered = false;
            outcome = m_answer.empty() ? Outcome::refused : Outcome::answered;
            break;
        }
        if (m_linkLost || lostAlready) {
            m_linkLost = false;
            outcome = Outcome::linkLost;
            break;
        }
        if (clock.now() >= deadline)
            break;
        // The callbacks need this mutex to set their flags, so it cannot stay locked during the
        // sleep.
        lock.unlock();
        const bool going = sleeper->sleepUntil(deadline);
        lock.lock();
        if (!going) {
            outcome = Outcome::aborted;
            break;
        }
    }
    // Cleared under the lock so that no later wake reaches a sleeper that made destroys on return.
    m_sleeper = nullptr;
    return outcome;
}

std::wstring CommandWait::answer() const {
    std::lock_guard lock(m_mutex);
    return m_answer;
}

void CommandWait::abort() {
    std::lock_guard lock(m_mutex);
    m_aborted = true;
    wakeLocked();
}

void CommandWait::onCommandResponse(std::wstring reply) {
    std::lock_guard lock(m_mutex);
    m_answer = std::move(reply);
    m_answered = true;
    wakeLocked();
}

void CommandWait::linkLost() {
    std::lock_guard lock(m_mutex);
    m_linkLost = true;
    wakeLocked();
}

void CommandWait::wakeLocked() {
    if (m_sleeper)
        m_sleeper->wake();
}

} // namespace LX_41
