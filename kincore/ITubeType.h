#pragma once

#include "kincore/TubeSensorType.h"
#include "kincore/TubeTypeDescription.h"
#include "platform/system/Export.h"

#include <cstdint>

namespace KV_COMMON {

// One viscometer tube type at run time.
class ORVANTA_EXPORT ITubeType {
public:
    virtual ~ITubeType() = default;
    virtual const TubeTypeDescription& description() const = 0;
    // Bulbs plus one: a sensor at each bulb mark.
    virtual std::uint8_t numTubeSensors() const = 0;
    virtual TubeSensorType sensorType() const = 0;
    virtual std::uint16_t typeID() const = 0;
};

} // namespace KV_COMMON
