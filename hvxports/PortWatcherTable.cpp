/*
 * Keeps the registered watchers behind one mutex and calls them from a snapshot with the mutex
 * released. A delivery notes its thread id before its first call and withdraws it at the end;
 * removal takes the watcher out first and then waits until no other thread has an id noted.
 * Capacity is checked in the same locked section that inserts, so two adds cannot both take the
 * last place.
 */
#include "hvxports/PortWatcherTable.h"

#include "hvxports/IPortWatcher.h"

#include <algorithm>

namespace HVXCMN {

bool PortWatcherTable::isFull() const {
    std::lock_guard lock(m_mutex);
    return m_maximum != kNoMaximum && m_watchers.size() >= m_maximum;
}

bool PortWatcherTable::contains(IPortWatcher* watcher) const {
    std::lock_guard lock(m_mutex);
    return m_watchers.count(watcher) != 0;
}

PortWatcherTable::AddResult PortWatcherTable::add(IPortWatcher* watcher, unsigned address) {
    std::lock_guard lock(m_mutex);
    if (m_maximum != kNoMaximum && m_watchers.size() >= m_maximum)
        return AddResult::Full;
    if (!m_watchers.emplace(watcher, address).second)
        return AddResult::AlreadyThere;
    return AddResult::Added;
}

void PortWatcherTable::remove(IPortWatcher* watcher) {
    std::unique_lock lock(m_mutex);
    if (m_watchers.erase(watcher) == 0)
        return;
    // Deliveries on the calling thread are left out of the wait: a watcher that removes itself
    // from onNewInput would otherwise wait for its own return.
    m_deliveryEnded.wait(lock, [this] { return !deliveringElsewhere(); });
}

unsigned PortWatcherTable::count() const {
    std::lock_guard lock(m_mutex);
    return static_cast<unsigned>(m_watchers.size());
}

bool PortWatcherTable::isAddressAvailable(unsigned address) const {
    std::lock_guard lock(m_mutex);
    if (m_maximum != kNoMaximum && m_watchers.size() >= m_maximum)
        return false;
    return std::none_of(m_watchers.begin(), m_watchers.end(),
                        [address](const auto& entry) { return entry.second == address; });
}

bool PortWatcherTable::setMaximum(unsigned maximum) {
    std::lock_guard lock(m_mutex);
    // A set maximum is final: after 1, a call with 1 succeeds and a call with 2 fails.
    if (m_maximum != kNoMaximum && m_maximum != maximum)
        return false;
    m_maximum = maximum;
    return true;
}

void PortWatcherTable::deliver(const std::wstring& input) {
    forEach([&](IPortWatcher& watcher) { watcher.onNewInput(input); });
}

void PortWatcherTable::forEach(const std::function<void(IPortWatcher&)>& call) {
    std::vector<IPortWatcher*> watchers;
    {
        std::lock_guard lock(m_mutex);
        watchers.reserve(m_watchers.size());
        for (const auto& entry : m_watchers)
            watchers.push_back(entry.first);
        // Noted in the same locked section as the snapshot, so a remover has either taken its
        // watcher out before the copy or sees this thread and waits.
        m_deliveringThreads.push_back(std::this_thread::get_id());
    }
    // Marks the end of this delivery however it ends, so that waiting removers go on.
    struct DeliveryEnd {
        PortWatcherTable& table;
        ~DeliveryEnd() {
            std::lock_guard lock(table.m_mutex);
            auto& threads = table.m_deliveringThreads;
            // Erases one entry only, because a nested delivery on this thread notes the same id
            // again.
            threads.erase(std::find(threads.begin(), threads.end(), std::this_thread::get_id()));
            table.m_deliveryEnded.notify_all();
        }
    } end{*this};

    for (IPortWatcher* watcher : watchers) {
        {
            // A watcher removed meanwhile (by itself or by another one) is skipped.
            std::lock_guard lock(m_mutex);
            if (m_watchers.count(watcher) == 0)
                continue;
        }
        call(*watcher);
    }
}

bool PortWatcherTable::deliveringElsewhere() const {
    const std::thread::id self = std::this_thread::get_id();
    return std::any_of(m_deliveringThreads.begin(), m_deliveringThreads.end(),
                       [self](std::thread::id id) { return id != self; });
}

} // namespace HVXCMN
