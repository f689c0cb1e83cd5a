#pragma once

// The stop of the running instrument search, for the waits of the instrument modules.
//
// The instrument manager runs the modules' CreateInstruments on a search thread of its own
// (InstrumentManager::beginInstrumentSearch), so that the program's window paints and answers while
// instruments are searched and initialised. When the program ends during a search, the manager asks
// the search to stop: every wait of a module's search that may last (for a reply, for an emulator's
// start, for an instrument's initialisation) must then end at once. A module waits on a condition
// variable through waitFor/waitUntil below, or registers a wake-up with onStop for a wait of its
// own, and gives up its search when requested() is true.
//
// One search at a time runs in a process; the flag is the process's. Any thread.

#include "platform/system/Export.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace APPCORE {

class ORVANTA_EXPORT SearchStop {
public:
    // Ends the registration; once the destructor has returned, the wake-up is not running and is not
    // called again.
    class ORVANTA_EXPORT Registration {
    public:
        Registration() = default;
        Registration(Registration&&) noexcept = default;
        Registration& operator=(Registration&&) noexcept = default;
        ~Registration();

        struct Entry; // the registry's record of the wake-up

    private:
        friend class SearchStop;
        explicit Registration(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        std::shared_ptr<Entry> m_entry;
    };

    // True once the running search has been asked to stop, until it has ended.
    static bool requested();
    // Calls wake (on the thread that asks the search to stop) when the stop is asked for after this
    // call; a caller tests requested() after registering. wake may take the lock of the wait it ends,
    // so the registration must end without that lock held.
    [[nodiscard]] static Registration onStop(std::function<void()> wake);

    // Waits on the condition variable (lock held on the mutex it waits with) until ready() holds, the
    // deadline passes or the search is asked to stop; ready()'s last answer.
    template <class Ready>
    static bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                          std::chrono::steady_clock::time_point deadline, Ready ready) {
        {
            const Registration registration = wakeOnStop(lock, condition);
            condition.wait_until(lock, deadline, [&] { return ready() || requested(); });
            lock.unlock();
        }
        lock.lock();
        return ready();
    }
    template <class Ready>
    static bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& condition,
                        std::chrono::steady_clock::duration period, Ready ready) {
        return waitUntil(lock, condition, std::chrono::steady_clock::now() + period, ready);
    }
    // Without a deadline.
    template <class Ready>
    static bool wait(std::unique_lock<std::mutex>& lock, std::condition_variable& condition, Ready ready) {
        {
            const Registration registration = wakeOnStop(lock, condition);
            condition.wait(lock, [&] { return ready() || requested(); });
            lock.unlock();
        }
        lock.lock();
        return ready();
    }

    // The instrument manager's: clears the flag as a search begins and once it has ended, and asks
    // the search to stop.
    static void reset();
    static void request();

private:
    static Registration wakeOnStop(std::unique_lock<std::mutex>& lock, std::condition_variable& condition) {
        std::mutex* mutex = lock.mutex();
        return onStop([mutex, &condition] {
            { std::lock_guard wake(*mutex); }
            condition.notify_all();
        });
    }
};

} // namespace APPCORE
