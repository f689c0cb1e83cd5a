#pragma once

// A file port of the older port layer: the port's name is the file's path, kept with its letter
// case. Output only: its thread appends each queued text to the file, opening and closing the
// file for every text, so that other programs may read and move it in between.

#include "appcore/ports/Port.h"
#include "appcore/ports/PortWatcherList.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class CFilePort final : public Port {
public:
    // A text that could not be written is tried again after this pause.
    static constexpr std::chrono::milliseconds kRetryPause{10};

    explicit CFilePort(std::wstring path);
    CFilePort(const CFilePort&) = delete;
    CFilePort& operator=(const CFilePort&) = delete;
    ~CFilePort() override;

    bool SendText(std::wstring text) override;
    void AllowOutput() override {}
    bool AddWatcher(PortWatcher* watcher, int address) override;
    void GetSettings(std::wstring& settings) override;
    bool IsAddressAvailable(int) override { return true; }
    bool RemoveWatcher(PortWatcher* watcher) override;
    bool SetMaxWatchers(int) override { return false; }
    bool Configure(std::wstring) override { return true; }
    int GetWatcherCount() override;
    std::wstring GetPortType() override;

private:
    // Opened for writing, created when missing, never truncated; -1 on failure.
    int openFile() const;
    void run();

    const std::wstring m_path;
    std::mutex m_fileLock; // one write at a time

    std::mutex m_listLock;
    std::condition_variable m_wake;
    PortWatcherList m_watchers;
    std::deque<std::wstring> m_output;
    bool m_stop = false;

    std::thread m_thread;
};
