#pragma once

#include "platform/system/Export.h"

#include <cstdint>

namespace ORVANTA_CMN {

// Observes an action thread; every call comes on the thread's worker, never under its lock. The
// index is the list position the worker is at.
class ORVANTA_EXPORT IActionThreadWatcher {
public:
    virtual ~IActionThreadWatcher() = default;

    virtual void onPauseThread(std::uint8_t index) = 0;
    virtual void onPreAction(std::uint8_t index) = 0;
    virtual void onPostAction(std::uint8_t index) = 0;
    virtual void onResumeThread(std::uint8_t index) = 0;
    virtual void onThreadBegin() = 0;
    virtual void onThreadFinish() = 0;
};

} // namespace ORVANTA_CMN
