#pragma once

#include "hvxports/Asio.h"
#include "hvxports/IPort.h"
#include "hvxports/IPortTalker.h"
#include "hvxports/PortWatcherTable.h"
#include "platform/system/Export.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace HVXCMN {

// Port kind 1: a serial device by its COM name ("COM3", mapped to a tty device by the platform's
// SERIALCOMM table). Opened by the first watcher, set up from the option text "baud,parity,data
// bits,stop bits,half-duplex" ("9600,n,8,1,0"), read asynchronously into every watcher and written
// from a queue on a write thread, in half-duplex mode one text per reply. Internal to the port
// library.
//
// Threads: callers; the I/O thread, which runs the reads and writes and calls every watcher's
// onNewInput with no port lock held; the write thread, which takes texts from the queue.
class ORVANTA_EXPORT HVXSerialPort : public IPort, public IPortTalker {
public:
    // Opens nothing.
    explicit HVXSerialPort(const std::wstring& name);
    HVXSerialPort(const HVXSerialPort&) = delete;
    HVXSerialPort& operator=(const HVXSerialPort&) = delete;
    ~HVXSerialPort() override;

    // Opens the device for the first watcher; false when it cannot be opened or the maximum is
    // reached. Option errors of the stored text are thrown, with the device closed again.
    bool addPortWatcher(IPortWatcher& watcher, unsigned address) override;
    // Closes the device; watchers and queued texts stay.
    void disconnect() override;
    unsigned getWatcherCount() const override;
    void getPortState(std::wstring& state) const override;
    std::wstring getPortType() const override;
    bool isAddressAvailable(unsigned address) const override;
    void removePortWatcher(IPortWatcher& watcher) override;
    bool setMaxWatchers(unsigned maximum) override;
    // Stores the text and applies it to the device at once; on a closed port that fails, and the text
    // is applied at the next connection. Any error closes the device.
    void setPortState(const std::wstring& state) override;

    void allowOutput() override;
    // How long a half-duplex text waits at most for allowOutput and for a reply (kHalfDuplexWait
    // unless changed). With waits longer than a test lasts, only the signals release a text.
    void setHalfDuplexWait(std::chrono::milliseconds wait);
    // How long reading rests after a read error before it starts again (kReadRetryDelay unless
    // changed).
    void setReadRetryDelay(std::chrono::milliseconds delay);
    // False once the write thread has ended after a write error.
    bool sendOutput(const std::wstring& text, const std::shared_ptr<IPortSimulatedDevice>& device,
                    bool front) override;

    // Half-duplex: how long a text waits for allowOutput (after the first) and for a reply to the text
    // before it.
    static constexpr std::chrono::milliseconds kHalfDuplexWait{1000};

private:
    static constexpr std::size_t kReadBufferSize = 512;
    // After a read error, the next read starts this much later, so a lasting fault (a device that is
    // gone) does not spin.
    static constexpr std::chrono::milliseconds kReadRetryDelay{250};

    // All of these run with m_lifecycleMutex held.
    bool Connect();
    void SetPortOptions();
    void SetBaudrate(const std::wstring& field);
    void SetParity(const std::wstring& field);
    void SetDataBits(const std::wstring& field);
    void SetStopBits(const std::wstring& field);
    void SetDuplex(const std::wstring& field);
    void setRtsToggle();
    void close();
    // Closes the port and throws the option error.
    template <class Exception>
    [[noreturn]] void failOption(std::string_view context, const std::wstring& field, std::string_view cause);
    // Closes the port and throws an HVXHardwareException for a setting the device refused.
    [[noreturn]] void failDevice(std::string_view context, const std::wstring& field,
                                 const boost::system::error_code& error);
    // Applies one setting under the device lock; the error is set when the port is closed.
    template <class Setting> boost::system::error_code applySetting(Setting&& setting);

    void startRead(); // device lock held
    void scheduleReadRetry(); // device lock held
    void ReadComplete(const boost::system::error_code& error, std::size_t size);
    void deliver(const std::wstring& input);
    void IoThread();
    void WriteThread();
    // Set before the write thread logs the error that ends it, so whoever sees the log sees the refusal.
    void markWriterFailed();
    // Writes the text through the I/O thread and waits for it; false when the port is closing.
    bool writeText(std::string text);

    std::array<unsigned char, kReadBufferSize> m_readBuffer{};
    const std::wstring m_portName;
    const std::string m_name; // the name in technical texts

    // Serialises connecting, applying options and closing.
    std::mutex m_lifecycleMutex;

    // Guards the device objects: the open test, starting reads and writes, settings, closing.
    std::mutex m_deviceMutex;
    std::unique_ptr<boost::asio::io_context> m_io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> m_work;
    std::unique_ptr<boost::asio::serial_port> m_device;
    std::unique_ptr<boost::asio::steady_timer> m_readRetry;

    std::thread m_ioThread;
    std::thread m_writeThread;
    std::atomic<bool> m_stopping{false};
    std::atomic<std::chrono::milliseconds::rep> m_readRetryDelay{kReadRetryDelay.count()};
    // I/O thread only (and Connect, before it starts): the error of the current run of failed reads.
    boost::system::error_code m_lastReadError;

    std::mutex m_outputMutex; // guards the signals below
    std::condition_variable m_outputSignal;
    // Latched: set by allowOutput and by a read completion in half-duplex mode, cleared when a text
    // goes out, so that a signal given before the write thread waits for it is not lost.
    bool m_outputAllowed = false;
    bool m_readDone = false;
    std::chrono::milliseconds m_halfDuplexWait = kHalfDuplexWait;
    bool m_writeDone = false;
    boost::system::error_code m_writeError;
    std::string m_writing; // the text being written; lives until the next write

    mutable std::mutex m_stateMutex; // guards everything below
    std::condition_variable m_queueSignal;
    std::wstring m_options = L"9600,n,8,1,0";
    std::deque<std::string> m_queue;
    bool m_halfDuplex = false;
    bool m_writerFailed = false;

    PortWatcherTable m_watchers;
};

} // namespace HVXCMN
