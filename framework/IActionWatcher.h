#pragma once

#include "platform/system/Export.h"

#include <string>

namespace ORVANTA_CMN {

// Observes one run of an action; called on the thread that runs the action.
class ORVANTA_EXPORT IActionWatcher {
public:
    virtual ~IActionWatcher() = default;

    virtual void onActionBegin(const std::wstring& context) = 0;
    virtual void onActionFinish(const std::wstring& context) = 0;
    // A new text of what the action is doing; only changes are reported.
    virtual void onActionStatus(const std::wstring& context, const std::wstring& status) = 0;
};

} // namespace ORVANTA_CMN
