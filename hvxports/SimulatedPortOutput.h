#pragma once

#include <memory>
#include <string>

namespace HVXCMN {

class IPortSimulatedDevice;

// One text queued on a simulated serial port, with the device that is to receive it.
class SimulatedPortOutput {
public:
    // The text is kept as its characters' low 8 bits.
    SimulatedPortOutput(const std::wstring& text, std::shared_ptr<IPortSimulatedDevice> device);

    const std::string& text() const { return m_text; }
    std::shared_ptr<IPortSimulatedDevice> device() const { return m_device; }

private:
    std::string m_text;
    std::shared_ptr<IPortSimulatedDevice> m_device;
};

} // namespace HVXCMN
