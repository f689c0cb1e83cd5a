#pragma once

#include "platform/system/Export.h"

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
};

} // namespace HVXCMN
