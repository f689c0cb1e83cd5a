#pragma once

// A simulated instrument (the TLX-41's, or another family's through a maker) as the device behind a simulated serial port: the port hands it the driver's
// request frames (write) and it hands each reply frame back to the port's recipient, which delivers
// it to the driver's input. It owns its simulated instrument, started at construction and stopped by
// cleanUp or the destructor.
//
// Threads: write and setRecipient on the port's threads; replies on the simulator thread. A change of
// recipient waits for a reply under way to the old one, so that once the port has let the device go
// it is never called again.

#include "hvxports/IPortSimulatedDevice.h"
#include "legacy/simulator/ISimulatorHost.h"
#include "platform/system/Export.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace HVXCMN {
class IClock;
}

namespace LX_41 {

class ORVANTA_EXPORT SimulatedPortDevice : public HVXCMN::IPortSimulatedDevice, private ISimulatorHost {
public:
    // The instrument answers to the address character; the clock is the steady clock when null.
    explicit SimulatedPortDevice(wchar_t address, std::shared_ptr<HVXCMN::IClock> clock = nullptr);
    // Another simulated instrument, made for this device as its host (and started) by make.
    using Maker = std::function<std::unique_ptr<ISimulatedInstrument>(ISimulatorHost& host)>;
    SimulatedPortDevice(wchar_t address, const Maker& make);
    ~SimulatedPortDevice() override;
    SimulatedPortDevice(const SimulatedPortDevice&) = delete;
    SimulatedPortDevice& operator=(const SimulatedPortDevice&) = delete;

    void cleanUp() override;
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override;
    void write(const std::string& bytes) override;
    // The simulated instrument itself, for whoever plays its physical world (a service view).
    ISimulatedInstrument& Instrument() const { return *m_simulator; }

private:
    char GetSimulatorAddress() override { return m_address; }
    void OnSimulatorReply(const std::wstring& frame) override;

    const char m_address;
    std::recursive_mutex m_recipientLock; // held while a reply is delivered
    std::atomic<HVXCMN::ISimulatorDataRecipient*> m_recipient{nullptr};
    std::unique_ptr<ISimulatedInstrument> m_simulator; // last: its thread calls back into the members above
};

} // namespace LX_41
