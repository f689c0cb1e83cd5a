/*
 * Keeps one process-wide stop flag and a list of wake-ups, so that a stop also ends waits already
 * begun. onStop lists an entry weakly, and the returned Registration owns it. request raises the
 * flag, takes strong references to the live entries and runs their wake-ups on its own thread.
 */
#include "appcore/instruments/SearchStop.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace APPCORE {

struct SearchStop::Registration::Entry {
    std::mutex mutex; // held while the wake-up runs and while the registration ends
    std::function<void()> wake;
    bool alive = true;
};

namespace {

std::atomic<bool> g_requested{false};
std::mutex g_entriesMutex;
std::vector<std::weak_ptr<SearchStop::Registration::Entry>>& entries() {
    static std::vector<std::weak_ptr<SearchStop::Registration::Entry>> list;
    return list;
}

} // namespace

SearchStop::Registration::~Registration() {
    if (!m_entry)
        return;
    {
        // Waits for a wake-up already running; with alive false, a request that holds this entry
        // but has not reached it skips the call.
        std::lock_guard lock(m_entry->mutex);
        m_entry->alive = false;
    }
    std::lock_guard lock(g_entriesMutex);
    auto& list = entries();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [this](const std::weak_ptr<Entry>& entry) {
                                  const auto held = entry.lock();
                                  return !held || held == m_entry;
                              }),
               list.end());
}

bool SearchStop::requested() {
    return g_requested.load();
}

SearchStop::Registration SearchStop::onStop(std::function<void()> wake) {
    auto entry = std::make_shared<Registration::Entry>();
    entry->wake = std::move(wake);
    std::lock_guard lock(g_entriesMutex);
    entries().push_back(entry);
    return Registration(std::move(entry));
}

void SearchStop::reset() {
    g_requested = false;
}

void SearchStop::request() {
    std::vector<std::shared_ptr<Registration::Entry>> woken;
    {
        std::lock_guard lock(g_entriesMutex);
        // Set under the lock onStop takes: a registration is either in the list walked here or
        // made later, and then its caller's test of requested() sees the flag.
        g_requested = true;
        for (const auto& entry : entries())
            if (auto held = entry.lock())
                woken.push_back(std::move(held));
    }
    // The list's lock is released by now, so a wake-up may itself register.
    for (const auto& entry : woken) {
        std::lock_guard lock(entry->mutex);
        if (entry->alive && entry->wake)
            entry->wake();
    }
}

} // namespace APPCORE
