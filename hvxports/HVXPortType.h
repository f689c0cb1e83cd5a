#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace HVXCMN {

// Kinds of port. The numbers are stored with instrument settings and passed between libraries,
// so they never change; a number outside 1 to 5 names no kind.
enum HVXPortType : std::uint32_t {
    HVXPortSerial = 1,
    HVXPortFile = 2,
    HVXPortSimulatedSerial = 3,
    HVXPortTCPClient = 4,
    HVXPortTCPServer = 5,
};

// True for the five kinds above.
ORVANTA_EXPORT bool isKnownPortType(HVXPortType type);

// The name a port of that kind reports from IPort::getPortType ("Serial Port", "File Port",
// "Simulated Serial Port", "TCP Client Port", "TCP Server Port"); empty for an unknown kind.
ORVANTA_EXPORT std::wstring portTypeName(HVXPortType type);

} // namespace HVXCMN
