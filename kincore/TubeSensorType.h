#pragma once

#include <cstdint>

namespace KV_COMMON {

// Sensor type of a viscometer tube. Plain enum: the value comes from the instrument's configuration.
enum TubeSensorType : std::uint32_t {
    TubeSensor15KThermal = 0,
    TubeSensor2KThermal = 1,
    TubeSensorOptical = 2,
};

} // namespace KV_COMMON
