/*
 * Groups repeated events by key into runs with a count and a moving end time. note opens, extends
 * or replaces runs; the take calls hand finished ones to the owner, which can use nextEnd to time
 * its next takeEnded. Runs that note itself ends wait in m_endedEarly until either take call
 * collects them.
 */
#include "hvxports/EventRuns.h"

#include <algorithm>
#include <utility>

namespace HVXCMN {

bool EventRuns::note(const std::string& key, Clock::time_point now, std::chrono::milliseconds quiet,
                     std::string what, std::string cause) {
    const auto found = m_runs.find(key);
    // A run past its end that nobody has taken yet ends now: this event starts the next one.
    if (found != m_runs.end() && found->second.end > now) {
        // With a quiet time of 10 s, events at 0, 6 and 12 s move the end to 10, 16 and 22 s; one
        // at 22 s starts a new run.
        ++found->second.count;
        found->second.end = now + quiet;
        return false;
    }
    if (found != m_runs.end()) {
        keep(m_endedEarly, found->second);
        m_runs.erase(found);
    }
    if (m_runs.size() >= m_maxRuns) {
        const auto first = std::min_element(m_runs.begin(), m_runs.end(), [](const auto& a, const auto& b) {
            return a.second.end < b.second.end;
        });
        keep(m_endedEarly, first->second);
        m_runs.erase(first);
    }
    m_runs.emplace(key, Run{1, now + quiet, std::move(what), std::move(cause)});
    return true;
}

std::vector<EventRuns::Ended> EventRuns::takeEnded(Clock::time_point now) {
    std::vector<Ended> ended = std::move(m_endedEarly);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    m_endedEarly.clear();
    for (auto it = m_runs.begin(); it != m_runs.end();) {
        if (it->second.end > now) {
            ++it;
            continue;
        }
        keep(ended, it->second);
        it = m_runs.erase(it);
    }
    return ended;
}

std::vector<EventRuns::Ended> EventRuns::takeAll() {
    std::vector<Ended> ended = std::move(m_endedEarly);
    m_endedEarly.clear();
    for (auto& [key, run] : m_runs)
        keep(ended, run);
    m_runs.clear();
    return ended;
}

std::optional<EventRuns::Clock::time_point> EventRuns::nextEnd() const {
    // The earliest possible time makes runs ended early due at once.
    if (!m_endedEarly.empty())
        return Clock::time_point::min();
    std::optional<Clock::time_point> next;
    for (const auto& [key, run] : m_runs)
        if (!next || run.end < *next)
            next = run.end;
    return next;
}

void EventRuns::keep(std::vector<Ended>& ended, Run& run) {
    if (run.count > 1)
        ended.push_back({run.count, std::move(run.what), std::move(run.cause)});
}

} // namespace HVXCMN
