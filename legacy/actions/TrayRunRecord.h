#pragma once

// What a tray run or a wash run shares with its worker: the watcher (detached by abortTray, after
// which the run reports nothing), the tray, and four auto-reset events. The worker sleeps on its
// own sleeper of the driver's clock, which every event and every finished action wakes. The
// MiniLX's tray runs use it too, on their own driver.

#include "platform/system/Export.h"
#include "utilities/IClock.h"
#include "utilities/IClockSleeper.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class TrayWatcher;

namespace LX_41 {

class C_Viscometer;
class CActionWatcher;

class ORVANTA_EXPORT TrayRunRecord {
public:
    enum Event { abortEvent, pauseAfterEvent, pauseNowEvent, resumeEvent, kEvents };
    enum class WaitEnd { finished, aborted, pausedNow };

    TrayRunRecord(C_Viscometer& instrument, TrayWatcher* watcher, int trayNumber, int trayIndex);

    void set(Event event);
    void reset(Event event);
    // True when the event was signalled; resets it.
    bool take(Event event);
    void wake() { m_sleeper->wake(); }
    // The worker's sleep until the deadline or a wake-up.
    void sleepUntil(HVXCMN::IClock::TimePoint deadline) { m_sleeper->sleepUntil(deadline); }
    // The worker's sleep until the deadline; false when the abort event came.
    bool sleepUnlessAborted(HVXCMN::IClock::TimePoint deadline);
    // Waits for the abort event, the action's end or the pause-now event, in that priority.
    WaitEnd waitForAction(CActionWatcher& watcher);
    // Waits for the resume event (true) or the abort event (false).
    bool waitForResume();

    // Guards watcher and instrument; held while the watcher is called, so that a watcher abortTray
    // has detached hears nothing more. After a tray's, an action's and an action run's lock: never
    // held while a tray or an action is locked.
    std::recursive_mutex lock;
    TrayWatcher* watcher;
    C_Viscometer* instrument; // the driver that runs the tray
    const int trayNumber, trayIndex;
    // The tray position the worker has come to, from 0; -1 before the first. Written by the worker.
    std::atomic<int> position{-1};

private:
    std::mutex m_eventLock;
    std::array<bool, kEvents> m_events{};
    std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper;
};

} // namespace LX_41
