/*
 * Maps a port kind to a new port object, which the caller owns.
 */
#include "hvxports/PortFactory.h"

#include "hvxports/HVXFilePort.h"
#include "hvxports/HVXSerialPort.h"
#include "hvxports/HVXSimulatedSerialPort.h"
#include "hvxports/HVXTCPClientPort.h"
#include "hvxports/HVXTCPServerPort.h"

namespace HVXCMN {

std::unique_ptr<IPort> makePort(const std::wstring& name, HVXPortType type) {
    // There is no default label, so a compiler that checks enum switches can report a kind without
    // a case.
    switch (type) {
    case HVXPortSerial:
        return std::make_unique<HVXSerialPort>(name);
    case HVXPortFile:
        return std::make_unique<HVXFilePort>(name);
    case HVXPortSimulatedSerial:
        return std::make_unique<HVXSimulatedSerialPort>(name);
    case HVXPortTCPClient:
        return std::make_unique<HVXTCPClientPort>(name);
    case HVXPortTCPServer:
        return std::make_unique<HVXTCPServerPort>(name);
    }
    // A value that matches no case ends here, so the caller must test for null.
    return nullptr;
}

} // namespace HVXCMN
