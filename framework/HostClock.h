#pragma once

#include "platform/system/Export.h"
#include "utilities/IClock.h"
#include "utilities/IClockSleeper.h"

#include <chrono>
#include <functional>
#include <memory>

namespace ORVANTA_CMN {

// The clock the actions wait out status intervals on: the process clock (HVXCMN::processClock, the
// steady clock unless a test installed one), unless a test has set one of its own here (null goes back
// to the process clock). Each pause takes the clock when it begins.
ORVANTA_EXPORT std::shared_ptr<HVXCMN::IClock> hostClock();
ORVANTA_EXPORT void setHostClock(std::shared_ptr<HVXCMN::IClock> clock);

// One pause on the host clock, which another thread may cut short through wake().
class ORVANTA_EXPORT HostPause {
public:
    HostPause();
    HostPause(const HostPause&) = delete;
    HostPause& operator=(const HostPause&) = delete;

    // Returns once `period` of host time has passed, or when `cut` is true: at the start and after
    // each wake().
    void sleepFor(std::chrono::milliseconds period, const std::function<bool()>& cut);
    void wake();

private:
    const std::shared_ptr<HVXCMN::IClock> m_clock;
    const std::unique_ptr<HVXCMN::IClockSleeper> m_sleeper;
};

} // namespace ORVANTA_CMN
