#pragma once

// A parallel port of the older port layer, opened by its name ("LPT1" is the system's first
// parallel printer device). Output only: its thread writes the queued texts one at a time and
// closes the device when nothing is queued and nobody watches.

#include "appcore/ports/Port.h"
#include "appcore/ports/PortWatcherList.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class CParallelPort final : public Port {
public:
    // A write that failed is tried again after this pause.
    static constexpr std::chrono::milliseconds kRetryPause{10};

    explicit CParallelPort(std::wstring name);
    CParallelPort(const CParallelPort&) = delete;
    CParallelPort& operator=(const CParallelPort&) = delete;
    ~CParallelPort() override;

    bool SendText(std::wstring text) override;
    void AllowOutput() override {}
    bool AddWatcher(PortWatcher* watcher, int address) override;
    void GetSettings(std::wstring& settings) override;
    bool IsAddressAvailable(int address) override;
    bool RemoveWatcher(PortWatcher* watcher) override;
    bool SetMaxWatchers(int count) override;
    bool Configure(std::wstring settings) override;
    int GetWatcherCount() override;
    std::wstring GetPortType() override;

    // The device of a name "LPTn" (n from 1); empty for any other name.
    static std::string devicePath(const std::wstring& name);

private:
    int watcherCount() const; // list lock held
    bool openDevice();        // device lock held
    void closeDevice();       // device lock held
    void run();

    const std::wstring m_name;

    std::mutex m_listLock; // taken before m_deviceLock when both are needed
    std::condition_variable m_wake;
    PortWatcherList m_watchers;
    std::deque<std::wstring> m_output;
    bool m_stop = false;

    std::mutex m_deviceLock;
    std::wstring m_settings;
    int m_device = -1;

    std::thread m_thread;
};
