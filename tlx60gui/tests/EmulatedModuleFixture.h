#pragma once

// The emulated instruments of the module's end-to-end tests run in virtual time, and so do the host
// side's status pauses: the clocks' pumps, a status client that moves host time on with each status,
// a watcher of an action thread's end and a generous wait for a condition.

#include "framework/IActionThreadWatcher.h"
#include "framework/IInstrumentStatusClient.h"
#include "tlx60/emulator/ManualClock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace emulatedmodule {

using namespace std::chrono_literals;

// Real time allowed for each step; the emulators' minutes pass in virtual time meanwhile.
constexpr auto kStepDeadline = 240s;
// Every command of an action waits two status intervals after its reply and two after its operation,
// for the status to catch up with it. The host side waits them out on a clock of its own, so the
// links the module makes poll often.
constexpr std::int64_t kPollInterval = 5;
constexpr std::chrono::milliseconds kStatusInterval{500};

// Host time while the module searches: its instruments carry no status client of the test's until
// the search is over, so host time moves one status interval for about ten polls of real time.
class HostTimePump {
public:
    explicit HostTimePump(std::shared_ptr<E_TLX62::ManualClock> clock)
        : m_clock(std::move(clock)), m_thread([this] { run(); }) {}
    HostTimePump(const HostTimePump&) = delete;
    HostTimePump& operator=(const HostTimePump&) = delete;
    ~HostTimePump() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        while (!m_wake.wait_for(lock, std::chrono::milliseconds(10 * kPollInterval), [this] { return m_stop; }))
            m_clock->advance(kStatusInterval);
    }

    const std::shared_ptr<E_TLX62::ManualClock> m_clock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// Host time once the instruments are found: one status interval with each status the instrument
// under test reads, so each pause lasts two of its statuses however fast its link polls.
class StatusTicker : public ORVANTA_CMN::IInstrumentStatusClient {
public:
    explicit StatusTicker(std::shared_ptr<E_TLX62::ManualClock> clock) : m_clock(std::move(clock)) {}
    void refreshStatus() override { m_clock->advance(kStatusInterval); }

private:
    const std::shared_ptr<E_TLX62::ManualClock> m_clock;
};

// Moves the emulators' virtual time on for as long as it lives: the links wait for replies in real
// time, so virtual time runs by itself, as fast as the emulators' threads let it.
class VirtualTimePump {
public:
    explicit VirtualTimePump(std::shared_ptr<E_TLX62::ManualClock> clock)
        : m_clock(std::move(clock)), m_thread([this] { run(); }) {}
    VirtualTimePump(const VirtualTimePump&) = delete;
    VirtualTimePump& operator=(const VirtualTimePump&) = delete;
    ~VirtualTimePump() {
        m_stop = true;
        m_thread.join();
    }
    std::exception_ptr failure() const { return m_failure; }

private:
    void run() {
        try {
            while (!m_stop) {
                const auto limit = m_clock->now() + 1s;
                if (m_clock->advanceToNextEvent(limit) >= limit)
                    std::this_thread::sleep_for(100us);
            }
        } catch (...) {
            m_failure = std::current_exception();
        }
    }

    const std::shared_ptr<E_TLX62::ManualClock> m_clock;
    std::atomic<bool> m_stop{false};
    std::exception_ptr m_failure;
    std::thread m_thread;
};

// Waits for an action thread's end, resuming it whenever it pauses (a tray pauses at its end when
// the instrument's setting asks for it).
class EndWatcher : public ORVANTA_CMN::IActionThreadWatcher {
public:
    void onPauseThread(std::uint8_t) override { signal(m_paused); }
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override { signal(m_finished); }

    // True once finished; calls resume for each pause on the way.
    template <class Resume> bool waitFinished(Resume resume) {
        const auto deadline = std::chrono::steady_clock::now() + kStepDeadline;
        std::unique_lock lock(m_mutex);
        for (;;) {
            if (!m_signal.wait_until(lock, deadline, [this] { return m_finished || m_paused; }))
                return false;
            if (m_finished)
                return true;
            m_paused = false;
            lock.unlock();
            resume();
            lock.lock();
        }
    }

private:
    void signal(bool& flag) {
        {
            std::lock_guard lock(m_mutex);
            flag = true;
        }
        m_signal.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_finished = false;
    bool m_paused = false;
};

template <class Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kStepDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace emulatedmodule
