/*
 * Keeps virtual time in a Core that the clock, its sleepers and its Away guards share, under one
 * mutex. Each sleeper owns an entry in the Core's list and reports there when its thread sleeps,
 * is woken or is stopped. The test's thread waits until the entries are at rest, moves the time to
 * the next deadline and notifies the sleepers that are due. Those threads run, sleep again and
 * signal rest, which lets the next step begin.
 */
#include "utilities/ManualClock.h"

#include "utilities/HVXException.h"
#include "utilities/IClockSleeper.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

namespace HVXCMN {

// Named, not anonymous: the clock's classes hold entries, and a unity batch reads this file as a header.
namespace manualclock {

struct SleeperEntry {
    IClock::TimePoint deadline = IClock::kNever;
    bool sleeping = false;
    bool pending = false;
    bool stopped = false;
    bool away = false; // its thread is held outside the clock (ManualClock::Away)
    std::thread::id owner = std::this_thread::get_id(); // the thread that last slept on it
    std::condition_variable condition;
};

} // namespace manualclock

using manualclock::SleeperEntry;

struct ManualClock::Core {
    mutable std::mutex mutex;
    // Signalled whenever a sleeper may have come to rest.
    std::condition_variable rest;
    TimePoint now;
    std::list<SleeperEntry> sleepers;

    explicit Core(TimePoint start) : now(start) {}

    // Being due counts as not at rest even while the entry still says sleeping. That closes the
    // gap between the notification in moveTo and the moment the woken thread really runs; without
    // it the clock could move on before that thread had acted.
    bool atRest() const {
        return std::all_of(sleepers.begin(), sleepers.end(), [&](const SleeperEntry& entry) {
            return entry.stopped || entry.away || (entry.sleeping && !entry.pending && entry.deadline > now);
        });
    }

    void waitForRest(std::unique_lock<std::mutex>& lock) {
        // The wait releases the mutex so that the sleepers can run, and holds it again on return,
        // so the rest it found still stands when the caller moves the time.
        if (!rest.wait_for(lock, kRestTimeout, [&] { return atRest(); }))
            BOOST_THROW_EXCEPTION(HVXCMN::HVXResourceException(
                "HVXCMN::ManualClock - the threads of the clock did not come to rest."));
    }

    TimePoint earliestDeadline() const {
        TimePoint earliest = kNever;
        for (const SleeperEntry& entry : sleepers) {
            if (!entry.stopped)
                earliest = std::min(earliest, entry.deadline);
        }
        return earliest;
    }

    // Sets the time and wakes the sleepers whose deadline it reached. Called with the lock held.
    void moveTo(TimePoint when) {
        if (when <= now)
            return;
        now = when;
        for (SleeperEntry& entry : sleepers) {
            if (!entry.stopped && entry.deadline <= now)
                entry.condition.notify_one();
        }
    }
};

class ManualClock::Sleeper : public IClockSleeper {
public:
    explicit Sleeper(std::shared_ptr<Core> core) : m_core(std::move(core)) {
        std::lock_guard lock(m_core->mutex);
        // A new entry is neither sleeping nor stopped, so the clock does not rest until this
        // sleeper first sleeps, is stopped, is destroyed or is marked away. A list keeps m_entry
        // valid while other sleepers come and go.
        m_entry = m_core->sleepers.emplace(m_core->sleepers.end());
    }

    ~Sleeper() override {
        std::lock_guard lock(m_core->mutex);
        m_core->sleepers.erase(m_entry);
        m_core->rest.notify_all();
    }

    bool sleepUntil(TimePoint deadline) override {
        std::unique_lock lock(m_core->mutex);
        SleeperEntry& entry = *m_entry;
        if (entry.stopped)
            return false;
        entry.deadline = deadline;
        entry.sleeping = true;
        entry.owner = std::this_thread::get_id();
        m_core->rest.notify_all();
        entry.condition.wait(lock,
                             [&] { return entry.stopped || entry.pending || m_core->now >= entry.deadline; });
        entry.sleeping = false;
        // One return uses up the wake-ups that came before it, however many there were.
        entry.pending = false;
        // A running thread must not leave its old deadline behind: if it is then away,
        // earliestDeadline would keep returning a time already reached, and advanceTo would loop
        // without moving.
        entry.deadline = kNever;
        return !entry.stopped;
    }

    void wake() override {
        std::lock_guard lock(m_core->mutex);
        // Set under the mutex, so a wake-up before sleepUntil is kept, and the clock is not at
        // rest until the thread has taken it.
        m_entry->pending = true;
        m_entry->condition.notify_one();
    }

    void stop() override {
        std::lock_guard lock(m_core->mutex);
        m_entry->stopped = true;
        m_entry->condition.notify_one();
        m_core->rest.notify_all();
    }

private:
    std::shared_ptr<Core> m_core;
    std::list<SleeperEntry>::iterator m_entry;
};

ManualClock::ManualClock(TimePoint start) : m_core(std::make_shared<Core>(start)) {}

ManualClock::~ManualClock() = default;

IClock::TimePoint ManualClock::now() const {
    std::lock_guard lock(m_core->mutex);
    return m_core->now;
}

std::unique_ptr<IClockSleeper> ManualClock::makeSleeper() {
    return std::make_unique<Sleeper>(m_core);
}

void ManualClock::settle() {
    std::unique_lock lock(m_core->mutex);
    m_core->waitForRest(lock);
}

void ManualClock::advanceTo(TimePoint when) {
    std::unique_lock lock(m_core->mutex);
    for (;;) {
        m_core->waitForRest(lock);
        // With the time at 0, deadlines at 10 and 25 and a target of 20, the loop moves to 10,
        // lets that thread settle, finds 25 beyond the target and ends at 20. A new deadline of 15
        // set by the woken thread would be visited too.
        const TimePoint next = m_core->earliestDeadline();
        if (next > when) {
            m_core->moveTo(when);
            return;
        }
        m_core->moveTo(next);
    }
}

void ManualClock::advance(std::chrono::steady_clock::duration by) {
    // now() releases the mutex before advanceTo locks it; the mutex is not recursive.
    advanceTo(now() + by);
}

IClock::TimePoint ManualClock::advanceToNextEvent(TimePoint limit) {
    std::unique_lock lock(m_core->mutex);
    m_core->waitForRest(lock);
    // With deadlines at 30 and 50, a limit of 40 gives 30 and a limit of 20 gives 20. A limit
    // already passed leaves the time as it is.
    m_core->moveTo(std::min(limit, m_core->earliestDeadline()));
    m_core->waitForRest(lock);
    return m_core->now;
}

ManualClock::Away::Away(ManualClock& clock) : m_core(clock.m_core) {
    std::lock_guard lock(m_core->mutex);
    for (SleeperEntry& entry : m_core->sleepers)
        if (entry.owner == std::this_thread::get_id())
            entry.away = true;
    m_core->rest.notify_all();
}

ManualClock::Away::~Away() {
    std::lock_guard lock(m_core->mutex);
    for (SleeperEntry& entry : m_core->sleepers)
        if (entry.owner == std::this_thread::get_id())
            entry.away = false;
}

} // namespace HVXCMN
