#pragma once

#include "framework/IActionThreadWatcher.h"

#include <cstdint>

namespace ORVANTA_CMN {

// Lets an object that is not held by a shared pointer (a window, a property page) watch an action
// thread: make one of these as a shared object in its place. Calls go to the target with the same
// argument and are dropped when it is null. The target must outlive the run.
class ActionThreadWatcherFromThis : public IActionThreadWatcher {
public:
    explicit ActionThreadWatcherFromThis(IActionThreadWatcher* target) : m_target(target) {}

    void onPauseThread(std::uint8_t index) override {
        if (m_target)
            m_target->onPauseThread(index);
    }
    void onPreAction(std::uint8_t index) override {
        if (m_target)
            m_target->onPreAction(index);
    }
    void onPostAction(std::uint8_t index) override {
        if (m_target)
            m_target->onPostAction(index);
    }
    void onResumeThread(std::uint8_t index) override {
        if (m_target)
            m_target->onResumeThread(index);
    }
    void onThreadBegin() override {
        if (m_target)
            m_target->onThreadBegin();
    }
    void onThreadFinish() override {
        if (m_target)
            m_target->onThreadFinish();
    }

private:
    IActionThreadWatcher* const m_target;
};

} // namespace ORVANTA_CMN
