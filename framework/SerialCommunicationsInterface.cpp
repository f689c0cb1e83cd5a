/*
 * Connects a link to a real or simulated serial port held by the process's port manager. The
 * constructor opens the port and registers the link as its watcher, create then connects, and
 * output passes straight to the port's talker. Destruction goes the other way: stop, stop
 * watching, close.
 */
#include "framework/SerialCommunicationsInterface.h"

#include "framework/InterimPortManager.h"
#include "hvxports/IPortManager.h"
#include "hvxports/IPortTalker.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

#include <utility>

namespace ORVANTA_CMN {

std::shared_ptr<ICommunicationsInterface>
SerialCommunicationsInterface::create(std::shared_ptr<ICommandResponseClient> client,
                                      InstrumentSignature signature, unsigned statusReplyLength,
                                      std::shared_ptr<HVXCMN::IPortSimulatedDevice> device) {
    // Noted before std::move empties client; testing client after the move would never connect.
    const bool connect = client != nullptr;
    std::shared_ptr<SerialCommunicationsInterface> link(new SerialCommunicationsInterface(
        std::move(client), signature, statusReplyLength, std::move(device)));
    // Connects only once the object is fully built and owned by a shared pointer.
    if (connect)
        link->ConnectToPort();
    return link;
}

// The order matters: portWatcher() needs the base built, and the port kind is chosen from
// m_device, which is therefore declared before m_talker.
SerialCommunicationsInterface::SerialCommunicationsInterface(
    std::shared_ptr<ICommandResponseClient> client, const InstrumentSignature& signature,
    unsigned statusReplyLength, std::shared_ptr<HVXCMN::IPortSimulatedDevice> device)
    : CommunicationsInterface(std::move(client), signature, statusReplyLength, device),
      m_device(std::move(device)),
      m_talker(GetPortManager().openPort(
          signature.portName, m_device ? HVXCMN::HVXPortSimulatedSerial : HVXCMN::HVXPortSerial,
          *portWatcher(), signature.address)) {}

SerialCommunicationsInterface::~SerialCommunicationsInterface() {
    // Done here because virtual calls no longer reach this class's overrides once the base
    // destructor runs.
    disconnect();
    if (!m_talker)
        return;
    try {
        HVXCMN::IPortManager& manager = GetPortManager();
        // The link leaves first, or its own registration would still count as a watcher when the
        // port is closed.
        manager.removePortWatcher(signature().portName, *portWatcher());
        manager.closePort(signature().portName);
    } catch (const HVXCMN::HVXException& error) {
        // A port that fails to close cannot be helped from here; leave a trace of it.
        HVXCMN::GetExceptionLogger().logException(error);
    } catch (...) {
    }
}

std::wstring SerialCommunicationsInterface::GetPortOptions(const std::wstring& portName) {
    std::wstring options;
    // Only the settings text is used; the state that the call returns is dropped.
    GetPortManager().getPortState(portName, options);
    return options;
}

void SerialCommunicationsInterface::OnResponseFinished() {
    if (m_talker)
        m_talker->allowOutput();
}

void SerialCommunicationsInterface::SendOutput(const std::wstring& text) {
    if (m_talker)
        m_talker->sendOutput(text, m_device, false);
}

} // namespace ORVANTA_CMN
