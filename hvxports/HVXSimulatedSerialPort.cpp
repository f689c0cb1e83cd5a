#include "hvxports/HVXSimulatedSerialPort.h"

#include "utilities/IClockSleeper.h"
#include "utilities/ProcessClock.h"

#include "hvxports/HVXPortType.h"
#include "hvxports/IPortSimulatedDevice.h"
#include "hvxports/PortErrors.h"
#include "hvxports/SerialOptions.h"
#include "hvxports/SimulatedPortOutput.h"
#include "utilities/StringUtilities.h"

#include <boost/thread/exceptions.hpp>

#include <algorithm>
#include <vector>

namespace HVXCMN {

namespace pe = porterrors;

namespace {
constexpr std::size_t kDuplexField = 4;
}

HVXSimulatedSerialPort::HVXSimulatedSerialPort(const std::wstring& name)
    : m_portName(name), m_source(WStringToString(name)), m_clock(processClock()) {}

HVXSimulatedSerialPort::~HVXSimulatedSerialPort() {
    disconnect();
}

bool HVXSimulatedSerialPort::addPortWatcher(IPortWatcher& watcher, unsigned address) {
    auto lock =
        LockOrRaise(m_lifecycleMutex,
                    pe::resourceFailure(m_source, m_portName,
                                        "HVXSimulatedSerialPort::addPortWatcher() : unable to acquire mutex",
                                        pe::kMsgSerialResource));
    if (m_watchers.isFull())
        return false;
    if (m_watchers.contains(&watcher))
        return true;
    if (!m_connected)
        Connect();
    return m_watchers.add(&watcher, address) != PortWatcherTable::AddResult::Full;
}

void HVXSimulatedSerialPort::disconnect() {
    std::lock_guard lifecycle(m_lifecycleMutex);
    if (m_connected) {
        stopWriteThread();
        m_connected = false;
    }
    std::vector<std::shared_ptr<IPortSimulatedDevice>> devices;
    {
        // A sender may still be handing its text to a device, or making this port a device's
        // recipient: the port must outlive that, and the device must be let go after it.
        std::unique_lock lock(m_stateMutex);
        m_sendersDone.wait(lock, [this] { return m_sendersInside == 0; });
        while (!m_queue.empty()) {
            if (std::shared_ptr<IPortSimulatedDevice> device = m_queue.front()->device())
                devices.push_back(std::move(device));
            m_queue.pop_front();
        }
        // Each queued output lets its device go; a device with none queued is let go once.
        for (const std::weak_ptr<IPortSimulatedDevice>& known : m_devices)
            if (std::shared_ptr<IPortSimulatedDevice> device = known.lock())
                if (std::find(devices.begin(), devices.end(), device) == devices.end())
                    devices.push_back(std::move(device));
        m_devices.clear();
    }
    // Without the state lock: a device may wait here for an answer under way into this port.
    for (const std::shared_ptr<IPortSimulatedDevice>& device : devices)
        device->setRecipient(nullptr);
}

unsigned HVXSimulatedSerialPort::getWatcherCount() const {
    const unsigned count = m_watchers.count();
    if (count != 0)
        return count;
    auto lock =
        LockOrRaise(m_stateMutex,
                    pe::resourceFailure(m_source, m_portName,
                                        "HVXSimulatedSerialPort::getWatcherCount() : unable to acquire mutex",
                                        pe::kMsgSerialResource));
    return !m_queue.empty() && !m_writerFailed ? 1 : 0;
}

void HVXSimulatedSerialPort::getPortState(std::wstring& state) const {
    std::lock_guard lock(m_stateMutex);
    state = m_options;
}

std::wstring HVXSimulatedSerialPort::getPortType() const {
    return portTypeName(HVXPortSimulatedSerial);
}

bool HVXSimulatedSerialPort::isAddressAvailable(unsigned address) const {
    return m_watchers.isAddressAvailable(address);
}

void HVXSimulatedSerialPort::removePortWatcher(IPortWatcher& watcher) {
    m_watchers.remove(&watcher);
}

bool HVXSimulatedSerialPort::setMaxWatchers(unsigned maximum) {
    return m_watchers.setMaximum(maximum);
}

void HVXSimulatedSerialPort::setPortState(const std::wstring& state) {
    std::lock_guard lock(m_stateMutex);
    m_options = state;
    applyOptions();
}

void HVXSimulatedSerialPort::allowOutput() {
    bool awaited = false;
    {
        auto lock =
            LockOrRaise(m_outputMutex,
                        pe::resourceFailure(m_source, m_portName,
                                            "HVXSimulatedSerialPort::allowOutput() : unable to acquire mutex",
                                            pe::kMsgSerialResource));
        m_outputAllowed = true;
        awaited = m_awaitingAllowance;
    }
    m_outputSignal.notify_all();
    if (awaited)
        wakeWriter();
}

void HVXSimulatedSerialPort::wakeWriter() {
    if (IClockSleeper* sleeper = m_writerSleeper.load())
        sleeper->wake();
}

void HVXSimulatedSerialPort::setHalfDuplexWait(std::chrono::milliseconds wait) {
    std::lock_guard lock(m_outputMutex);
    m_halfDuplexWait = wait;
}

bool HVXSimulatedSerialPort::sendOutput(const std::wstring& text,
                                        const std::shared_ptr<IPortSimulatedDevice>& device, bool front) {
    if (!device)
        return false;
    const auto lockState = [this] {
        return LockOrRaise(m_stateMutex,
                           pe::resourceFailure(m_source, m_portName,
                                               "HVXSimulatedSerialPort::sendOutput() : unable to acquire mutex",
                                               pe::kMsgSerialResource));
    };
    {
        auto lock = lockState();
        if (m_writerFailed)
            return false;
        ++m_sendersInside;
    }
    // disconnect waits until this call is done with the port and its device.
    struct Leave {
        HVXSimulatedSerialPort& port;
        ~Leave() {
            std::lock_guard lock(port.m_stateMutex);
            if (--port.m_sendersInside == 0)
                port.m_sendersDone.notify_all();
        }
    } leave{*this};

    // Without the state lock: a device may wait in setRecipient for an answer under way, and that
    // answer's watchers may be holding locks of their own that lead back here.
    device->setRecipient(this);
    auto output = std::make_shared<SimulatedPortOutput>(text, device);
    bool direct = false;
    {
        auto lock = lockState();
        if (m_writerFailed)
            return false;
        const auto known = std::find_if(m_devices.begin(), m_devices.end(), [&](const auto& entry) {
            return !entry.owner_before(device) && !device.owner_before(entry);
        });
        if (known == m_devices.end())
            m_devices.push_back(device);
        // A text that nothing is ahead of goes to its device at once, on this thread: a polled line
        // then costs no wake-up of the writer.
        direct = m_accepting && !m_delivering && m_queue.empty() && !output->text().empty() && outputPermitted();
        if (direct) {
            m_delivering = true;
            markWritten();
        } else if (front) {
            m_queue.push_front(std::move(output));
        } else {
            m_queue.push_back(std::move(output));
        }
    }
    if (direct) {
        bool written = true;
        try {
            device->write(output->text());
        } catch (...) {
            written = false;
            markWriterFailed();
            logWriteFailure(std::current_exception());
        }
        std::lock_guard lock(m_stateMutex);
        m_delivering = false;
        if (!written || m_queue.empty())
            return written;
    }
    m_queueSignal.notify_all();
    wakeWriter();
    return true;
}

bool HVXSimulatedSerialPort::outputPermitted() const {
    std::lock_guard lock(m_outputMutex);
    return !m_halfDuplex || !m_written || m_outputAllowed || m_clock->now() >= m_writtenAt + m_halfDuplexWait;
}

void HVXSimulatedSerialPort::markWritten() {
    std::lock_guard lock(m_outputMutex);
    m_outputAllowed = false;
    m_written = true;
    m_writtenAt = m_clock->now();
}

void HVXSimulatedSerialPort::logWriteFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const HVXResourceException& e) {
        pe::log(e);
    } catch (const std::exception& e) {
        const std::string caught = e.what();
        pe::log(pe::makeError<HVXHardwareException>(m_source, m_portName,
                                                    "HVXSimulatedSerialPort::WriteThread() : unable to write",
                                                    pe::kCauseStd, pe::kMsgSerialWrite, &caught)
                << tagNestedException(boost::current_exception()));
    } catch (...) {
        pe::log(pe::makeError<HVXHardwareException>(m_source, m_portName,
                                                    "HVXSimulatedSerialPort::WriteThread() : unable to write",
                                                    pe::kCauseStd, pe::kMsgSerialWrite)
                << tagNestedException(boost::current_exception()));
    }
}

void HVXSimulatedSerialPort::write(const std::string& bytes) {
    if (bytes.empty())
        return;
    const std::wstring input = StringToWString(bytes);
    // A watcher that cannot take its lock ends this delivery; the next piece goes to everyone again.
    auto logResourceError = [&](const std::string& caught) {
        pe::log(pe::resourceError(
            m_source, m_portName,
            "HVXSimulatedSerialPort::Readcomplete() : unable to acquire mutex Input = " + bytes,
            pe::kMsgSerialResource, caught));
    };
    try {
        std::lock_guard serial(m_inputMutex);
        m_watchers.deliver(input);
    } catch (const std::system_error& e) {
        logResourceError(e.what());
    } catch (const boost::thread_resource_error& e) {
        logResourceError(e.what());
    }
}

void HVXSimulatedSerialPort::Connect() {
    {
        std::lock_guard lock(m_stateMutex);
        applyOptions();
        m_writerFailed = false;
    }
    {
        std::lock_guard lock(m_outputMutex);
        m_outputAllowed = false;
        m_written = false;
    }
    m_stopping = false;
    // Made here, not on the thread: a manual clock waits for the thread to come to rest. Kept until
    // the port goes, since another thread may be waking it as the writer stops.
    m_sleepers.push_back(m_clock->makeSleeper());
    m_writerSleeper = m_sleepers.back().get();
    try {
        m_writeThread = std::thread(&HVXSimulatedSerialPort::WriteThread, this);
    } catch (const std::system_error& e) {
        RaiseThreadResourceError(pe::resourceFailure(m_source, m_portName,
                                                     "HVXSimulatedSerialPort::Connect() : unable to connect",
                                                     pe::kMsgSerialConnect),
                                 e);
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_accepting = true;
    }
    m_connected = true;
    allowOutput();
}

void HVXSimulatedSerialPort::applyOptions() {
    std::vector<std::wstring> fields;
    ParseStringW(m_options, L',', fields);
    m_halfDuplex = false;
    if (fields.size() > kDuplexField)
        m_halfDuplex = ConvertDuplexField(fields[kDuplexField]).value_or(false);
}

void HVXSimulatedSerialPort::WriteThread() {
    IClockSleeper& sleeper = *m_writerSleeper.load();
    // A writer that has ended must not keep a manual clock waiting for it.
    struct StopSleeper {
        IClockSleeper& sleeper;
        ~StopSleeper() { sleeper.stop(); }
    } stopSleeper{sleeper};
    try {
        const auto lockFor = [this](std::mutex& mutex) {
            return LockOrRaise(mutex, pe::resourceFailure(
                                          m_source, m_portName,
                                          "HVXSimulatedSerialPort::WriteThread() : unable to acquire mutex",
                                          pe::kMsgSerialWrite));
        };
        // With the state lock held: empty texts are dropped without ending the wait for a text. A
        // text waits while a sender hands its own to the device.
        const auto textWaiting = [this] {
            while (!m_queue.empty() && m_queue.front()->text().empty())
                m_queue.pop_front();
            return !m_queue.empty() && !m_delivering;
        };
        for (;;) {
            // A text to send first, left at the queue's front until it goes, so that a text queued
            // in front meanwhile still goes first.
            bool halfDuplex = false;
            for (;;) {
                {
                    auto lock = lockFor(m_stateMutex);
                    if (m_stopping || m_writerFailed)
                        return;
                    if (textWaiting()) {
                        halfDuplex = m_halfDuplex;
                        break;
                    }
                }
                if (!sleeper.sleepUntil(IClock::kNever))
                    return;
            }
            if (halfDuplex) {
                // Then, in half-duplex, allowOutput or the end of the wait counted from the text
                // before; by the time the next text comes the permission has mostly been given, so
                // the thread does not sleep once more for it. Goes on after the wait whether or not
                // allowOutput came. The waits are sleeps on the port's clock (the process clock),
                // which allowOutput, a text to send and the end wake.
                for (;;) {
                    IClock::TimePoint deadline{};
                    {
                        auto lock = lockFor(m_outputMutex);
                        m_awaitingAllowance = m_written && !(m_outputAllowed || m_stopping);
                        if (!m_awaitingAllowance)
                            break;
                        deadline = m_writtenAt + m_halfDuplexWait;
                    }
                    if (m_clock->now() >= deadline || !sleeper.sleepUntil(deadline))
                        break;
                }
                {
                    std::lock_guard lock(m_outputMutex);
                    m_awaitingAllowance = false;
                }
            }

            std::shared_ptr<SimulatedPortOutput> output;
            {
                auto lock = lockFor(m_stateMutex);
                if (m_stopping || m_writerFailed)
                    return;
                if (!textWaiting())
                    continue;
                output = m_queue.front();
                m_queue.pop_front();
                m_delivering = true;
                markWritten();
            }
            struct EndDelivery {
                HVXSimulatedSerialPort& port;
                ~EndDelivery() {
                    std::lock_guard lock(port.m_stateMutex);
                    port.m_delivering = false;
                }
            } endDelivery{*this};
            output->device()->write(output->text());
        }
    } catch (...) {
        markWriterFailed();
        logWriteFailure(std::current_exception());
    }
}

void HVXSimulatedSerialPort::markWriterFailed() {
    std::lock_guard lock(m_stateMutex);
    m_writerFailed = true;
}

void HVXSimulatedSerialPort::stopWriteThread() {
    m_stopping = true;
    {
        std::lock_guard lock(m_outputMutex);
    }
    {
        std::lock_guard lock(m_stateMutex);
        m_accepting = false;
    }
    m_outputSignal.notify_all();
    m_queueSignal.notify_all();
    wakeWriter();
    if (m_writeThread.joinable())
        m_writeThread.join();
}

} // namespace HVXCMN
