#pragma once

// The watchers of a port with their instrument addresses and the port's maximum, and the delivery of
// input to them. Internal to the port library.
//
// Input is delivered with no lock held, so a watcher may call back into its port (send output,
// remove itself) from onNewInput. remove() waits for deliveries under way on other threads, so a
// watcher is never called after remove() has returned and may be destroyed then.

#include <condition_variable>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace HVXCMN {

class IPortWatcher;

class PortWatcherTable {
public:
    static constexpr unsigned kNoMaximum = std::numeric_limits<unsigned>::max();

    enum class AddResult { Full, AlreadyThere, Added };

    // A lock failure throws std::system_error out of every operation.

    // True when a maximum is set and reached.
    bool isFull() const;
    bool contains(IPortWatcher* watcher) const;
    // Full when the table is full, even for a registered watcher; AlreadyThere keeps the old address.
    AddResult add(IPortWatcher* watcher, unsigned address);
    void remove(IPortWatcher* watcher);
    unsigned count() const;
    bool isAddressAvailable(unsigned address) const;
    // False when a maximum other than this one is set already.
    bool setMaximum(unsigned maximum);

    // Calls onNewInput of every watcher registered when the delivery starts and still registered when
    // its turn comes, in table order. An exception of a watcher ends this delivery and is passed to
    // the caller.
    void deliver(const std::wstring& input);
    // The same for any call to each watcher.
    void forEach(const std::function<void(IPortWatcher&)>& call);

private:
    bool deliveringElsewhere() const; // lock held

    mutable std::mutex m_mutex;
    std::condition_variable m_deliveryEnded;
    std::map<IPortWatcher*, unsigned> m_watchers;
    unsigned m_maximum = kNoMaximum;
    std::vector<std::thread::id> m_deliveringThreads;
};

} // namespace HVXCMN
