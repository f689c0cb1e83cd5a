/*
 * Keeps the watchers in the order they were added, beside a map of the addresses some of them
 * reserve. add tests neither for duplicates nor for the maximum, so its caller asks contains and
 * isFull first.
 */
#include "appcore/ports/PortWatcherList.h"

#include <algorithm>

bool PortWatcherList::contains(PortWatcher* watcher) const {
    return std::find(m_watchers.begin(), m_watchers.end(), watcher) != m_watchers.end();
}

void PortWatcherList::add(PortWatcher* watcher, int address) {
    m_watchers.push_back(watcher);
    if (address >= 0)
        m_addresses[watcher] = address;
}

bool PortWatcherList::remove(PortWatcher* watcher) {
    auto it = std::find(m_watchers.begin(), m_watchers.end(), watcher);
    if (it == m_watchers.end())
        return false;
    m_watchers.erase(it);
    m_addresses.erase(watcher);
    return true;
}

bool PortWatcherList::isAddressReserved(int address) const {
    return std::any_of(m_addresses.begin(), m_addresses.end(),
                       [address](const auto& entry) { return entry.second == address; });
}

bool PortWatcherList::setMaximum(int count) {
    // Once the maximum is 2, setting 2 again succeeds and 3 is refused.
    if (m_maximum != kNoMaximum && m_maximum != count)
        return false;
    m_maximum = count;
    return true;
}
