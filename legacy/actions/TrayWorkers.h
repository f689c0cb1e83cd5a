#pragma once

// The threads of a driver's tray and wash runs. The driver owns them: finished ones are joined when
// the next one starts, the rest when the driver goes (after it has aborted its runs).

#include "platform/system/Export.h"

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace LX_41 {

class ORVANTA_EXPORT TrayWorkers {
public:
    TrayWorkers() = default;
    TrayWorkers(const TrayWorkers&) = delete;
    TrayWorkers& operator=(const TrayWorkers&) = delete;
    ~TrayWorkers() { JoinAll(); }

    // Throws std::system_error when the thread cannot start.
    void Start(std::function<void()> work);
    void JoinAll();

private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> done;
        std::thread thread;
    };
    std::mutex m_lock;
    std::list<Worker> m_workers;
};

} // namespace LX_41
