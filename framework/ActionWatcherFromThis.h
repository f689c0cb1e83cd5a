#pragma once

#include "framework/IActionWatcher.h"

#include <string>

namespace ORVANTA_CMN {

// Lets an object that is not held by a shared pointer (a window, a property page) watch an action:
// make one of these as a shared object in its place. Calls go to the target with the same arguments
// and are dropped when it is null. The target must outlive the run.
class ActionWatcherFromThis : public IActionWatcher {
public:
    explicit ActionWatcherFromThis(IActionWatcher* target) : m_target(target) {}

    void onActionBegin(const std::wstring& context) override {
        if (m_target)
            m_target->onActionBegin(context);
    }
    void onActionFinish(const std::wstring& context) override {
        if (m_target)
            m_target->onActionFinish(context);
    }
    void onActionStatus(const std::wstring& context, const std::wstring& status) override {
        if (m_target)
            m_target->onActionStatus(context, status);
    }

private:
    IActionWatcher* const m_target;
};

} // namespace ORVANTA_CMN
