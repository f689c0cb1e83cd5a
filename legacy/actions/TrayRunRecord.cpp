/*
 * Passes requests to a run's worker through flags: a caller sets an event and wakes the worker's
 * sleeper, and the worker consumes the flag with take() between its sleeps. The watcher has a lock
 * of its own and a list of the threads now calling it, so that detachWatcher can wait for those
 * calls to end.
 */
#include "legacy/actions/TrayRunRecord.h"

#include "legacy/actions/CActionWatcher.h"
#include "legacy/driver/C_Viscometer.h"

#include <utility>

namespace LX_41 {

TrayRunRecord::TrayRunRecord(C_Viscometer& instrument, TrayWatcher* watcher, int trayNumber, int trayIndex)
    : instrument(&instrument), trayNumber(trayNumber), trayIndex(trayIndex), m_watcher(watcher),
      m_sleeper(instrument.Clock().makeSleeper()) {}

void TrayRunRecord::endTelling() {
    {
        std::lock_guard guard(m_watcherLock);
        // Erases one entry only: a thread that tells again from inside a watcher call is listed
        // once for each call.
        m_telling.erase(std::find(m_telling.begin(), m_telling.end(), std::this_thread::get_id()));
    }
    m_toldChanged.notify_all();
}

TrayWatcher* TrayRunRecord::detachWatcher() {
    std::unique_lock guard(m_watcherLock);
    TrayWatcher* detached = std::exchange(m_watcher, nullptr);
    const std::thread::id self = std::this_thread::get_id();
    // The calling thread's own entries do not count, or a watcher that aborts its run would wait
    // for itself.
    m_toldChanged.wait(guard, [&] {
        return std::all_of(m_telling.begin(), m_telling.end(), [&](std::thread::id teller) { return teller == self; });
    });
    return detached;
}

void TrayRunRecord::set(Event event) {
    {
        std::lock_guard guard(m_eventLock);
        m_events[event] = true;
    }
    m_sleeper->wake();
}

void TrayRunRecord::reset(Event event) {
    std::lock_guard guard(m_eventLock);
    m_events[event] = false;
}

bool TrayRunRecord::take(Event event) {
    std::lock_guard guard(m_eventLock);
    return std::exchange(m_events[event], false);
}

bool TrayRunRecord::sleepUnlessAborted(HVXCMN::IClock::TimePoint deadline) {
    // A wake-up for another event ends the sleep early; its flag stays set and the loop sleeps on
    // to the deadline.
    while (instrument->Clock().now() < deadline) {
        if (take(abortEvent))
            return false;
        sleepUntil(deadline);
    }
    return !take(abortEvent);
}

TrayRunRecord::WaitEnd TrayRunRecord::waitForAction(CActionWatcher& watcher) {
    for (;;) {
        if (take(abortEvent))
            return WaitEnd::aborted;
        if (watcher.finished())
            break;
        if (take(pauseNowEvent))
            break;
        sleepUntil(HVXCMN::IClock::kNever);
    }
    // An abort that came after the check above still wins over the action's end or the pause.
    if (take(abortEvent))
        return WaitEnd::aborted;
    return watcher.finished() ? WaitEnd::finished : WaitEnd::pausedNow;
}

bool TrayRunRecord::waitForResume() {
    for (;;) {
        if (take(abortEvent))
            return false;
        if (take(resumeEvent))
            break;
        sleepUntil(HVXCMN::IClock::kNever);
    }
    return !take(abortEvent);
}

} // namespace LX_41
