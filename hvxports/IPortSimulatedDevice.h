#pragma once

#include "platform/system/Export.h"

#include <string>

namespace HVXCMN {

class ISimulatorDataRecipient;

// An emulated instrument behind a simulated serial port. Its owner creates it, names it in every
// IPortTalker::sendOutput and calls cleanUp when done; the port only talks to it.
//
// The device answers through its recipient, normally from a thread of its own. The port calls write
// and setRecipient with no lock of its own held, so an answer from within write is safe and
// setRecipient may wait for an answer under way; setRecipient must never call the recipient.
class ORVANTA_EXPORT IPortSimulatedDevice {
public:
    virtual ~IPortSimulatedDevice() = default;

    // Stops the device's machinery; called by the owner, never by a port.
    virtual void cleanUp() = 0;
    // Where the device's output goes from now on; null stops delivery. Never fails; must not call
    // the recipient before returning.
    virtual void setRecipient(ISimulatorDataRecipient* recipient) = 0;
    // Bytes from the host to the device, with no port lock held: on the port's write thread, or on
    // the thread of the IPortTalker::sendOutput call itself when nothing waits ahead of the text. The
    // port's disconnect returns only once a write under way has returned. Throwing fails the port's
    // output: that sendOutput returns false and the port refuses output from then on.
    virtual void write(const std::string& bytes) = 0;
};

} // namespace HVXCMN
