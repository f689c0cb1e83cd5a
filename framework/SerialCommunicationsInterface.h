#pragma once

#include "framework/CommunicationsInterface.h"
#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace HVXCMN {
class IPortTalker;
}

namespace ORVANTA_CMN {

// A link over a serial port, or over a simulated serial port when a simulated device is given. The
// port is opened through the process's port manager for the signature's port name, with the link as
// watcher for the signature's address, and held for the link's life; several links may share a port.
// When the port refuses the link, the link sends nothing and every exchange ends by time-out, which
// the driver sees as lost communication.
class ORVANTA_EXPORT SerialCommunicationsInterface : public CommunicationsInterface {
public:
    static std::shared_ptr<ICommunicationsInterface>
    create(std::shared_ptr<ICommandResponseClient> client, InstrumentSignature signature,
           unsigned statusReplyLength, std::shared_ptr<HVXCMN::IPortSimulatedDevice> device);

    // Stops the link's thread, leaves the port and closes it when no other watcher is left.
    ~SerialCommunicationsInterface() override;

protected:
    SerialCommunicationsInterface(std::shared_ptr<ICommandResponseClient> client,
                                  const InstrumentSignature& signature, unsigned statusReplyLength,
                                  std::shared_ptr<HVXCMN::IPortSimulatedDevice> device);

    // The port's settings text; empty when the port manager has no such port.
    std::wstring GetPortOptions(const std::wstring& portName) override;
    // Releases a half-duplex port's output as soon as a reply has come.
    void OnResponseFinished() override;
    void SendOutput(const std::wstring& text) override;

private:
    const std::shared_ptr<HVXCMN::IPortSimulatedDevice> m_device;
    // Owned by the port manager; valid while the link watches the port. Set once at construction and
    // called with no lock of the link held: the port's calls are thread-safe, and a lock here would
    // close a cycle with a simulated device whose answer (which ends in OnResponseFinished) waits in
    // setRecipient.
    HVXCMN::IPortTalker* const m_talker;
};

} // namespace ORVANTA_CMN
