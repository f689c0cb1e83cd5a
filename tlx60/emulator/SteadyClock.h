#pragma once

#include "tlx60/emulator/IClock.h"

namespace E_TLX62 {

// The instrument's clock: the monotonic system clock, sleepers on condition variables.
class ORVANTA_EXPORT SteadyClock : public IClock {
public:
    // The one steady clock of the process.
    static std::shared_ptr<IClock> instance();

    TimePoint now() const override;
    std::unique_ptr<IClockSleeper> makeSleeper() override;
};

} // namespace E_TLX62
