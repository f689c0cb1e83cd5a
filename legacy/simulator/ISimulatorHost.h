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

// A simulated instrument as its host sees it: command frames in, replies through the host.
class ORVANTA_EXPORT ISimulatedInstrument {
public:
    virtual ~ISimulatedInstrument() = default;
    // Any thread; several or partial frames at once are fine.
    virtual void Write(const std::string& text) = 0;
    // Stops its threads; no reply is delivered afterwards. Never from within the host's callbacks.
    virtual void Stop() = 0;
};

} // namespace LX_41
