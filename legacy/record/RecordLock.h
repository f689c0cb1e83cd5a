#pragma once

// The lock each instrument record owns. Copying a record builds a new lock for the copy; the lock is
// recursive because the copy and text operations take it themselves and callers may already hold it.

#include <mutex>

namespace LX_41 {

class RecordLock {
public:
    RecordLock() = default;
    RecordLock(const RecordLock&) {}
    RecordLock& operator=(const RecordLock&) { return *this; }

    void lock() const { m_mutex.lock(); }
    bool try_lock() const { return m_mutex.try_lock(); }
    void unlock() const { m_mutex.unlock(); }

private:
    mutable std::recursive_mutex m_mutex;
};

} // namespace LX_41
