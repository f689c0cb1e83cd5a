#pragma once

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace HVXCMN {

class IPortSimulatedDevice;

// The output side of a port. Any thread may call it; the pointer handed out by
// IPortManager::openPort stays valid until the port is closed.
class ORVANTA_EXPORT IPortTalker {
public:
    virtual ~IPortTalker() = default;

    // Output may flow: releases a half-duplex serial port's write thread before its wait ends.
    // The other kinds do nothing.
    virtual void allowOutput() = 0;

    // Queues the text for the port's write thread and returns at once; front puts it before the texts
    // already waiting. Characters go out as their low 8 bits. The device is the simulated instrument
    // that receives the text; only the simulated serial port uses it. False when the port can no
    // longer write (its write thread has ended or there is no device to send to).
    virtual bool sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>& device,
                            bool front) = 0;

    // For a sender that must know when its texts are out of the port: how many texts the port has
    // taken since it was made, and how many of those it has written, in the order taken. A text
    // taken is written once outputWritten reaches the outputTaken read after its sendOutput. A port
    // that hands each text on as it takes it reports 0 for both.
    virtual std::uint64_t outputTaken() const { return 0; }
    virtual std::uint64_t outputWritten() const { return 0; }
};

} // namespace HVXCMN
