/*
 * Checks port kind numbers and maps each kind to its name.
 */
#include "hvxports/HVXPortType.h"

namespace HVXCMN {

// Relies on the kinds being numbered without gaps, so 0 and 6 both fail.
bool isKnownPortType(HVXPortType type) {
    return type >= HVXPortSerial && type <= HVXPortTCPServer;
}

std::wstring portTypeName(HVXPortType type) {
    switch (type) {
    case HVXPortSerial:
        return L"Serial Port";
    case HVXPortFile:
        return L"File Port";
    case HVXPortSimulatedSerial:
        return L"Simulated Serial Port";
    case HVXPortTCPClient:
        return L"TCP Client Port";
    case HVXPortTCPServer:
        return L"TCP Server Port";
    }
    return {};
}

} // namespace HVXCMN
