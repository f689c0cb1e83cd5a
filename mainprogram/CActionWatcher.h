#pragma once

// The watcher of one action run from the Configure or Service menu, on its action thread. It only
// notes the action's end (the third report), under the lock its thread waits with, and wakes that
// thread; progress reports are ignored.

#include "appcore/instruments/ActionWatcher.h"

#include <condition_variable>
#include <mutex>
#include <string>

class CActionWatcher final : public ActionWatcher {
public:
    CActionWatcher(std::mutex& lock, std::condition_variable& changed) : m_lock(lock), m_changed(changed) {}

    void actionBegun(std::wstring) override {}
    void actionStatus(std::wstring, std::wstring) override {}
    void actionFinished(std::wstring) override;

    // Read under the lock given to the constructor.
    bool finished() const { return m_finished; }

private:
    std::mutex& m_lock;
    std::condition_variable& m_changed;
    bool m_finished = false;
};
