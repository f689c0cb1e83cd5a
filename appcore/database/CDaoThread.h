#pragma once

// The database thread: owns the archives' windows and handles their requests one at a time, at
// below-normal priority. It waits for requests rather than polling. Stopping it (or destroying it)
// lets each archive finish its posted work before the thread ends.

#include "platform/system/MessageThread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CArchiveWindow;

class CDaoThread {
public:
    // The archives are opened in this order on the thread; they must outlive it.
    explicit CDaoThread(std::vector<CArchiveWindow*> archives);
    ~CDaoThread();
    CDaoThread(const CDaoThread&) = delete;
    CDaoThread& operator=(const CDaoThread&) = delete;

    // Starts the thread unless it runs, and returns once its archives are open. A thread that
    // cannot be started, or whose start-up fails, is reported to the instrument manager (the
    // samples database's initialisation message) and leaves no thread: a later call tries again.
    // Returns whether the thread is running.
    bool start();
    // Ends the thread after its pending requests; the archives' windows go with it.
    void stop();
    bool isReady() const { return m_ready.load(); }

private:
    void initInstance();
    void exitInstance();

    const std::vector<CArchiveWindow*> m_archives;
    std::mutex m_mutex; // start and stop
    std::unique_ptr<platform::messages::MessageThread> m_thread;
    std::atomic<bool> m_ready{false};
};
