#include "legacy/simulator/SimulatedPortDevice.h"

#include "hvxports/ISimulatorDataRecipient.h"
#include "legacy/simulator/SimulatedViscometer.h"
#include "utilities/StringUtilities.h"

namespace LX_41 {

SimulatedPortDevice::SimulatedPortDevice(wchar_t address, std::shared_ptr<HVXCMN::IClock> clock)
    : m_address(char(address)),
      m_simulator(std::make_unique<SimulatedViscometer>(static_cast<ISimulatorHost&>(*this), std::move(clock))) {}

SimulatedPortDevice::SimulatedPortDevice(wchar_t address, const Maker& make)
    : m_address(char(address)), m_simulator(make(static_cast<ISimulatorHost&>(*this))) {}

SimulatedPortDevice::~SimulatedPortDevice() { cleanUp(); }

void SimulatedPortDevice::cleanUp() { m_simulator->Stop(); }

void SimulatedPortDevice::setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) {
    // The port names itself before every output: that call changes nothing and must not wait, since
    // the sender may hold a lock that a reply under way needs.
    if (m_recipient.load() == recipient)
        return;
    std::lock_guard lock(m_recipientLock);
    m_recipient = recipient;
}

void SimulatedPortDevice::write(const std::string& bytes) { m_simulator->Write(bytes); }

void SimulatedPortDevice::OnSimulatorReply(const std::wstring& frame) {
    std::lock_guard lock(m_recipientLock);
    if (HVXCMN::ISimulatorDataRecipient* recipient = m_recipient.load())
        recipient->write(HVXCMN::WStringToString(frame));
}

} // namespace LX_41
