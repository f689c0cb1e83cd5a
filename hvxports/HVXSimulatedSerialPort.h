#pragma once

#include "hvxports/IPort.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/ISimulatorDataRecipient.h"
#include "hvxports/PortWatcherTable.h"
#include "platform/system/Export.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <vector>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace HVXCMN {

class IClock;
class IClockSleeper;
class SimulatedPortOutput;

// Port kind 3: behaves towards drivers like a serial port, but every text sent goes to the simulated
// device named with it, and what the device writes back is delivered to the watchers. No device is
// opened; of the option text only the half-duplex field counts. Internal to the port library.
//
// Threads: the device's write is called with no port lock held, by sendOutput on the sender's thread
// when nothing is ahead of the text (connected, nothing queued or being written, in half-duplex the
// permission given), else by the write thread; the device's own thread calls write (as
// ISimulatorDataRecipient) to deliver its output; callers use the rest.
class ORVANTA_EXPORT HVXSimulatedSerialPort : public IPort, public IPortTalker, public ISimulatorDataRecipient {
public:
    explicit HVXSimulatedSerialPort(const std::wstring& name);
    HVXSimulatedSerialPort(const HVXSimulatedSerialPort&) = delete;
    HVXSimulatedSerialPort& operator=(const HVXSimulatedSerialPort&) = delete;
    ~HVXSimulatedSerialPort() override;

    bool addPortWatcher(IPortWatcher& watcher, unsigned address) override;
    // Stops the write thread, waits for a sendOutput still handing a text to its device, and drops the
    // queued outputs, detaching this port from their devices.
    void disconnect() override;
    unsigned getWatcherCount() const override;
    void getPortState(std::wstring& state) const override;
    std::wstring getPortType() const override;
    bool isAddressAvailable(unsigned address) const override;
    void removePortWatcher(IPortWatcher& watcher) override;
    bool setMaxWatchers(unsigned maximum) override;
    // Stores the text; a fifth field of 1 turns half-duplex on, anything else (or none) off.
    void setPortState(const std::wstring& state) override;

    void allowOutput() override;
    // How long a half-duplex output waits at most for allowOutput (kAllowOutputWait unless changed).
    // With a wait longer than a test lasts, only allowOutput releases an output.
    void setHalfDuplexWait(std::chrono::milliseconds wait);
    // Makes this port the device's recipient and hands the text to it, at once or through the queue.
    // False without a device, once a write has failed, and when the device's write of this very text,
    // made on this thread, failed.
    bool sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>& device,
                    bool front) override;

    // Output of a device, delivered to every watcher before returning.
    void write(const std::string& bytes) override;

    // In half-duplex mode each output after the first waits this long at most for allowOutput.
    static constexpr std::chrono::milliseconds kAllowOutputWait{1000};

private:

    void Connect();
    void WriteThread();
    // Set before the write thread logs the error that ends it, so whoever sees the log sees the refusal.
    void markWriterFailed();
    void applyOptions(); // state lock held
    // Whether a text may go now; state lock held. In half-duplex a text after the first waits for
    // allowOutput or the end of the wait counted from the text before.
    bool outputPermitted() const;
    void markWritten();
    void logWriteFailure(std::exception_ptr failure);
    void stopWriteThread();
    void wakeWriter();

    const std::wstring m_portName;
    const std::string m_source; // the name in technical texts

    // Serialises connecting and disconnecting.
    std::mutex m_lifecycleMutex;
    bool m_connected = false;
    std::thread m_writeThread;
    std::atomic<bool> m_stopping{false};

    // Serialises deliveries of device replies: each simulated device writes from its own thread, while
    // watchers expect input in one stream, as a real port's reader gives it. Recursive: a watcher may
    // answer synchronously into a device that replies at once.
    std::recursive_mutex m_inputMutex;

    mutable std::mutex m_outputMutex; // guards the latch and the wait below
    std::condition_variable m_outputSignal;
    // Set by allowOutput, cleared when an output goes to its device: an allowOutput that comes
    // before the write thread waits for it is not lost.
    bool m_outputAllowed = false;
    // While the write thread waits for allowOutput: only then does allowOutput wake it, not at every
    // reply while it waits for a text to send.
    bool m_awaitingAllowance = false;
    std::chrono::milliseconds m_halfDuplexWait = kAllowOutputWait;
    bool m_written = false; // a text has gone since the port connected
    std::chrono::steady_clock::time_point m_writtenAt{};

    mutable std::mutex m_stateMutex; // guards everything below
    std::condition_variable m_queueSignal;
    std::wstring m_options = L"9600,n,8,1,0";
    bool m_halfDuplex = false;
    std::deque<std::shared_ptr<SimulatedPortOutput>> m_queue;
    bool m_writerFailed = false;
    bool m_accepting = false;  // connected, the writer not stopping: a text may go straight to its device
    bool m_delivering = false; // a device's write is under way, from the writer or a sender
    unsigned m_sendersInside = 0; // sendOutput calls under way; disconnect waits for them
    std::condition_variable m_sendersDone;
    // Every device this port has made itself the recipient of: closing sets them none, so that no
    // device answers into a port that is gone.
    std::vector<std::weak_ptr<IPortSimulatedDevice>> m_devices;

    PortWatcherTable m_watchers;

    // The write thread's waits are sleeps on the process clock (utilities/ProcessClock.h), so that
    // under a manual clock a text handed to the port is the writer's business, and the clock's time
    // does not move on, until the device has it.
    const std::shared_ptr<IClock> m_clock;
    std::vector<std::unique_ptr<IClockSleeper>> m_sleepers; // one per start of the writer
    std::atomic<IClockSleeper*> m_writerSleeper{nullptr};
};

} // namespace HVXCMN
