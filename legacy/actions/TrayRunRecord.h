#pragma once

// What a tray run or a wash run shares with its worker: the watcher (detached by abortTray, after
// which the run reports nothing), the tray, and four auto-reset events. The worker sleeps on its
// own sleeper of the driver's clock, which every event and every finished action wakes. The
// MiniLX's tray runs use it too, on their own driver.

#include "platform/system/Export.h"
#include "utilities/IClock.h"
#include "utilities/IClockSleeper.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

    // Tells the run's watcher, while it has one, with no lock of the run held: a watcher may ask the
    // driver about its runs. Once detachWatcher has returned, the watcher hears nothing more.
    template <class Call> void tell(Call call) {
        TrayWatcher* told = nullptr;
        {
            std::lock_guard guard(m_watcherLock);
            if (!m_watcher)
                return;
            told = m_watcher;
            m_telling.push_back(std::this_thread::get_id());
        }
        struct Told {
            TrayRunRecord& record;
            ~Told() { record.endTelling(); }
        } end{*this};
        call(*told);
    }
    // Takes the watcher away (null when it was taken before) once the calls to it on other threads
    // have ended; a call on this thread (a watcher that aborts the run) ends after.
    TrayWatcher* detachWatcher();

    C_Viscometer* const instrument; // the driver that runs the tray
    const int trayNumber, trayIndex;
    // The tray position the worker has come to, from 0; -1 before the first. Written by the worker.
    std::atomic<int> position{-1};

private:
    void endTelling();

    std::mutex m_watcherLock;
    std::condition_variable m_toldChanged;
    TrayWatcher* m_watcher;
    std::vector<std::thread::id> m_telling; // the threads inside a call to the watcher
    std::mutex m_eventLock;
    std::array<bool, kEvents> m_events{};
    std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper;
};

} // namespace LX_41
