#pragma once

// What a running action's worker holds: shared by the action and its worker, so that abort() can
// detach the watcher and the action while the worker is still running. The worker sleeps on its
// own sleeper of the driver's clock; stop() wakes it. Under a virtual clock the worker holds time
// still from its start to its end, except while it sleeps.

#include "platform/system/Export.h"
#include "utilities/IClock.h"
#include "utilities/IClockSleeper.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ActionWatcher;

namespace LX_41 {

class C_Viscometer;
class CBaseAction;

struct ORVANTA_EXPORT ActionRunRecord {
    ActionRunRecord(C_Viscometer& instrument, ActionWatcher* watcher, CBaseAction* action, std::wstring context);

    // Signals the stop event (auto-reset: stopSeen consumes it).
    void stop();
    bool stopSeen();
    // Sleeps until the deadline or a stop; false when stopped.
    bool sleepUntil(HVXCMN::IClock::TimePoint deadline);
    // Called before the worker starts and once it has ended: time must not move on while the worker
    // works towards its first sleep, nor stand still for a record that outlives its worker.
    void workerStarting();
    void workerEnded();
    // Whether the worker has ended (or never started). Once it has, `wake` is called, with no lock
    // held; at once when it already has.
    bool ended();
    void wakeWhenEnded(std::function<void()> wake);

    // Guards watcher and action; held while the watcher is called, so that a watcher an abort has
    // detached hears nothing more and its owner may let it go. Inside the action's lock.
    std::recursive_mutex lock;
    C_Viscometer& instrument;
    ActionWatcher* watcher;
    CBaseAction* action;
    const std::wstring context;
    int trayIndex = 0, sampleIndex = 0; // the tray advance's

private:
    std::mutex m_eventLock;
    bool m_stop = false, m_ended = false;
    std::vector<std::function<void()>> m_wakers;
    HVXCMN::IClock& m_clock;
    std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper; // the worker's, from its start or first sleep
};

} // namespace LX_41
