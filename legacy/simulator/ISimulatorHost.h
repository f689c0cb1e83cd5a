#pragma once

#include "platform/system/Export.h"

#include <string>

namespace LX_41 {

// What a driver gives the simulated instrument it talks to instead of a serial port. The
// simulator calls both operations on its own thread, one at a time; the host must not destroy
// or stop the simulator from within them.
class ORVANTA_EXPORT ISimulatorHost {
public:
    // The address character the instrument answers to ("0"-"9", "A"-"F"); read for every frame,
    // so a changed address takes effect with the next one.
    virtual char GetSimulatorAddress() = 0;
    // One whole reply frame: "-", the address, three code letters, upper-case hex data, CR.
    virtual void OnSimulatorReply(const std::wstring& frame) = 0;

protected:
    ~ISimulatorHost() = default;
};

} // namespace LX_41
