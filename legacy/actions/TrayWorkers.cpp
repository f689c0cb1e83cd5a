/*
 * Gives each piece of work its own thread and a flag set when the work returns, by which the next
 * Start finds the threads it can join without a long wait.
 */
#include "legacy/actions/TrayWorkers.h"

namespace LX_41 {

void TrayWorkers::Start(std::function<void()> work) {
    std::lock_guard guard(m_lock);
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done] {
        work();
        done->store(true);
    });
    m_workers.push_back({done, std::move(thread)});
}

void TrayWorkers::JoinAll() {
    std::list<Worker> workers;
    {
        std::lock_guard guard(m_lock);
        // Taken out under the lock and joined without it, so a long join does not block Start.
        workers = std::move(m_workers);
    }
    for (Worker& worker : workers)
        worker.thread.join();
}

} // namespace LX_41
