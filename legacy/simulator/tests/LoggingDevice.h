#pragma once

// A simulated instrument of the family behind a simulated port, keeping the command lines the driver
// sent, for tests that count them.

#include "hvxports/IPortSimulatedDevice.h"
#include "legacy/simulator/SimulatedPortDevice.h"

#include <memory>
#include <mutex>
#include <string>

namespace LX_41::test {

class LoggingDevice : public HVXCMN::IPortSimulatedDevice {
public:
    // The instrument at address 1, made by the build's maker (e.g. MakeSimulatedTlx42).
    explicit LoggingDevice(const SimulatedPortDevice::Maker& make)
        : m_inner(std::make_shared<SimulatedPortDevice>(L'1', make)) {}
    void cleanUp() override { m_inner->cleanUp(); }
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override { m_inner->setRecipient(recipient); }
    void write(const std::string& bytes) override {
        {
            std::lock_guard lock(m_mutex);
            m_sent += bytes;
        }
        m_inner->write(bytes);
    }
    // How many lines with the command code the driver sent to address 1.
    std::size_t Count(const std::string& code) {
        std::lock_guard lock(m_mutex);
        std::size_t count = 0;
        for (std::size_t at = m_sent.find("/1" + code); at != std::string::npos; at = m_sent.find("/1" + code, at + 1))
            ++count;
        return count;
    }

private:
    std::shared_ptr<SimulatedPortDevice> m_inner;
    std::mutex m_mutex;
    std::string m_sent;
};

} // namespace LX_41::test
