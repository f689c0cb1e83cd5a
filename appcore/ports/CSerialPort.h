#pragma once

// A serial port of the older port layer, opened by its COM name ("COM3"). Its thread hands every
// piece of input (at most kReadChunk characters) to each watcher and writes the queued texts one at
// a time; it closes the device when nothing is queued and nobody watches, and AddWatcher opens it
// again. Settings text: "96,N,8,1,0" = baud-rate code (30, 60, 12, 24, 48, 96 for 300 ... 9600),
// parity (N, E, O, M, S), data bits, stop bits, and at the tenth character the half-duplex digit.
// With half-duplex on, a text is sent only after AllowOutput or kHalfDuplexTurnaround after the
// previous write.

#include "appcore/ports/Port.h"
#include "appcore/ports/PortWatcherList.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class CSerialPort final : public Port {
public:
    static constexpr const wchar_t* kDefaultSettings = L"96,n,8,1,0";
    static constexpr int kReadChunk = 5;
    // Between two writes, so that a slow instrument is not flooded.
    static constexpr std::chrono::milliseconds kWritePause{5};
    static constexpr std::chrono::milliseconds kHalfDuplexTurnaround{1000};
    // A write that failed is tried again after this pause.
    static constexpr std::chrono::milliseconds kRetryPause{1};

    explicit CSerialPort(std::wstring name);
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;
    ~CSerialPort() override;

    bool SendText(std::wstring text) override;
    void AllowOutput() override;
    bool AddWatcher(PortWatcher* watcher, int address) override;
    void GetSettings(std::wstring& settings) override;
    bool IsAddressAvailable(int address) override;
    bool RemoveWatcher(PortWatcher* watcher) override;
    bool SetMaxWatchers(int count) override;
    bool Configure(std::wstring settings) override;
    int GetWatcherCount() override;
    std::wstring GetPortType() override;

private:
    using Clock = std::chrono::steady_clock;

    // Device lock held.
    bool openDevice();
    void closeDevice();
    bool applySettings(const std::wstring& settings);

    void run();
    void wake();
    // Waits until the device has input, the port is woken, or the deadline passes.
    void waitForWork(Clock::time_point deadline);

    const std::wstring m_name;

    std::mutex m_listLock; // taken before m_deviceLock when both are needed
    PortWatcherList m_watchers;
    std::deque<std::wstring> m_output;

    std::mutex m_deviceLock;
    std::wstring m_settings = kDefaultSettings;
    int m_halfDuplex = 0;
    int m_device = -1;
    bool m_deviceFailed = false; // the device reported a hang-up or error: poll it by time only
    bool m_allowOutput = true;
    Clock::time_point m_lastWrite;

    std::atomic<bool> m_stop{false};
    int m_wakeEvent = -1;
    std::thread m_thread;
};
