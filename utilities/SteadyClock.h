#pragma once

#include "utilities/IClock.h"

namespace HVXCMN {

// The products' clock: the monotonic system clock, sleepers on condition variables.
class ORVANTA_EXPORT SteadyClock : public IClock {
public:
    // The one steady clock of the process.
    static std::shared_ptr<IClock> instance();

    TimePoint now() const override;
    std::unique_ptr<IClockSleeper> makeSleeper() override;
};

} // namespace HVXCMN
