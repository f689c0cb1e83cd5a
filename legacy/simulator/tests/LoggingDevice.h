#pragma once

// A simulated instrument of the family behind a simulated port, keeping the command lines the driver
// sent, for tests that count them; a test may reshape its replies on their way to the driver.

#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "legacy/simulator/SimulatedPortDevice.h"

#include <atomic>
#include <functional>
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
    void setRecipient(HVXCMN::ISimulatorDataRecipient* recipient) override {
        // Through the inner device's own change, which waits for a reply under way to the old one.
        m_inner->setRecipient(nullptr);
        m_relay.target = recipient;
        if (recipient)
            m_inner->setRecipient(&m_relay);
    }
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

    // From now on every whole reply frame ("-", address, echo, hex data, CR) passes through shape on
    // its way to the driver, on the simulator's thread: an instrument that reports otherwise than the
    // simulated physics.
    void ShapeReplies(std::function<void(std::string& frame)> shape) {
        std::lock_guard lock(m_relay.mutex);
        m_relay.shape = std::move(shape);
    }

private:
    struct Relay : HVXCMN::ISimulatorDataRecipient {
        void write(const std::string& bytes) override {
            std::string frame = bytes;
            {
                std::lock_guard lock(mutex);
                if (shape)
                    shape(frame);
            }
            if (HVXCMN::ISimulatorDataRecipient* to = target.load())
                to->write(frame);
        }
        std::atomic<HVXCMN::ISimulatorDataRecipient*> target{nullptr};
        std::mutex mutex;
        std::function<void(std::string&)> shape;
    };

    Relay m_relay;
    std::shared_ptr<SimulatedPortDevice> m_inner;
    std::mutex m_mutex;
    std::string m_sent;
};

} // namespace LX_41::test
