#pragma once

// The watchers of an older-layer port, with the addresses reserved for them and the port's maximum
// number of watchers. No lock: the port guards it with its list lock.

#include <map>
#include <vector>

class PortWatcher;

class PortWatcherList {
public:
    static constexpr int kNoMaximum = -1;

    bool contains(PortWatcher* watcher) const;
    // Appends the watcher; an address of 0 or more is reserved for it.
    void add(PortWatcher* watcher, int address);
    // False when the watcher was not in the list.
    bool remove(PortWatcher* watcher);
    bool isAddressReserved(int address) const;
    // A maximum is set and count has reached it.
    bool isFull(int count) const { return m_maximum != kNoMaximum && count >= m_maximum; }
    // False, changing nothing, when another maximum is set already.
    bool setMaximum(int count);

    int size() const { return static_cast<int>(m_watchers.size()); }
    bool empty() const { return m_watchers.empty(); }
    const std::vector<PortWatcher*>& watchers() const { return m_watchers; }

private:
    std::vector<PortWatcher*> m_watchers;
    std::map<PortWatcher*, int> m_addresses;
    int m_maximum = kNoMaximum;
};
