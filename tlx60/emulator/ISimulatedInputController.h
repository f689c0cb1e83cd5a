#pragma once

#include "platform/system/Export.h"

#include <cstdint>

namespace E_TLX62 {

// What the emulated procedures inject into a simulated instrument in place of the sample hardware:
// timed fills and drains, sensor and home-switch states. Reached by a cast of the Instrument.
class ORVANTA_EXPORT ISimulatedInputController {
public:
    virtual ~ISimulatedInputController() = default;

    virtual void startTimedDrain(std::int32_t bath, std::int64_t milliseconds) = 0;
    // Level 0-3, 4 (chosen from the time), 5 (the level of the last fill).
    virtual void startTimedFill(std::int32_t bath, std::int64_t milliseconds, std::int32_t fillType) = 0;
    virtual void setMotorHomeFlags(std::int32_t bath, std::uint8_t elevator, std::uint8_t tray,
                                   std::uint8_t translation, std::uint8_t arm) = 0;
    virtual void setTubeSensors(std::int32_t bath, std::uint8_t mask) = 0;
};

} // namespace E_TLX62
