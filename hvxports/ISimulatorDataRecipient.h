#pragma once

#include "platform/system/Export.h"

#include <string>

namespace HVXCMN {

// The side of a simulated serial port that receives a simulated device's output.
class ORVANTA_EXPORT ISimulatorDataRecipient {
public:
    virtual ~ISimulatorDataRecipient() = default;
    // Bytes from the device to the host, called on the device's own thread. The port delivers them
    // to its watchers before returning.
    virtual void write(const std::string& bytes) = 0;
};

} // namespace HVXCMN
