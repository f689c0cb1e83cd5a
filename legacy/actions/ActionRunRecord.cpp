/*
 * Carries the stop signal, the sleep and the end notice between a running worker and the threads
 * that control it. The flags, the sleeper and the list of wakers change under the event lock,
 * while waking, sleeping and calling back happen outside it, so that neither side blocks the
 * other.
 */
#include "legacy/actions/ActionRunRecord.h"

#include "legacy/driver/C_Viscometer.h"
#include <utility>

namespace LX_41 {

ActionRunRecord::ActionRunRecord(C_Viscometer& instrument, ActionWatcher* watcher, CBaseAction* action,
                                 std::wstring context)
    : instrument(instrument), watcher(watcher), action(action), context(std::move(context)),
      m_clock(instrument.Clock()) {}

void ActionRunRecord::stop() {
    HVXCMN::IClockSleeper* sleeper = nullptr;
    {
        std::lock_guard guard(m_eventLock);
        m_stop = true;
        // Once made, the sleeper is never replaced, so the pointer stays good after the lock is
        // released for as long as the record lives.
        sleeper = m_sleeper.get();
    }
    if (sleeper)
        sleeper->wake();
}

bool ActionRunRecord::stopSeen() {
    std::lock_guard guard(m_eventLock);
    return std::exchange(m_stop, false);
}

bool ActionRunRecord::sleepUntil(HVXCMN::IClock::TimePoint deadline) {
    for (;;) {
        HVXCMN::IClockSleeper* sleeper = nullptr;
        {
            std::lock_guard guard(m_eventLock);
            // A stop goes before a deadline already reached. The flag stays set here; stopSeen is
            // what clears it.
            if (m_stop)
                return false;
            if (m_clock.now() >= deadline)
                return true;
            // A record slept on by a thread that is no worker has its sleeper from the first sleep.
            if (!m_sleeper)
                m_sleeper = m_clock.makeSleeper();
            sleeper = m_sleeper.get();
        }
        if (!sleeper->sleepUntil(deadline))
            return true;
    }
}

void ActionRunRecord::workerStarting() {
    std::lock_guard guard(m_eventLock);
    if (!m_sleeper)
        m_sleeper = m_clock.makeSleeper();
}

void ActionRunRecord::workerEnded() {
    std::vector<std::function<void()>> wakers;
    {
        std::lock_guard guard(m_eventLock);
        if (m_sleeper)
            m_sleeper->stop();
        m_ended = true;
        wakers.swap(m_wakers);
    }
    for (const auto& wake : wakers)
        wake();
}

bool ActionRunRecord::ended() {
    std::lock_guard guard(m_eventLock);
    return m_ended;
}

void ActionRunRecord::wakeWhenEnded(std::function<void()> wake) {
    {
        std::lock_guard guard(m_eventLock);
        // Tested under the lock in which workerEnded sets the flag and takes the list, so a waker
        // is either queued in time or called at once, never lost.
        if (!m_ended) {
            m_wakers.push_back(std::move(wake));
            return;
        }
    }
    wake();
}

} // namespace LX_41
