#include "mainprogram/RunningActions.h"

#include "appcore/instruments/Action.h"
#include "appcore/instruments/InstrumentManager.h"
#include "forwarders/EntryPointForwarders.h"
#include "mainprogram/CActionWatcher.h"
#include "mainprogram/ExceptionLogFile.h"
#include "mainprogram/MiscellaneousType.h"
#include "utilities/HVXException.h"
#include "viscocommon/CViscoException.h"
#include "viscocommon/InvalidException.h"

#include <exception>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Shows the failure on the error monitor, as the instrument manager's monitors receive it.
void reportToMonitor(CViscoException& error) {
    if (error.getInfo().instrumentType.empty())
        error.getInfo().instrumentType = kMiscellaneousType;
    GetInstrumentManager()->reportError(&error);
}

} // namespace

RunningActions::RunningActions(std::function<void()> threadEnded, std::shared_ptr<ExceptionLogFile> log)
    : m_threadEnded(std::move(threadEnded)), m_log(std::move(log)) {}

RunningActions::~RunningActions() {
    signalClosing();
    std::list<Worker> workers;
    {
        std::lock_guard lock(m_lock);
        workers.swap(m_workers);
    }
    for (Worker& worker : workers) {
        if (worker.thread.joinable())
            worker.thread.join();
    }
}

bool RunningActions::start(std::unique_ptr<Action> action) {
    Worker* worker = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (m_closing)
            return false;
        ++m_running;
        worker = &m_workers.emplace_back();
    }
    try {
        // The thread marks its entry ended under the lock, so it may run before the entry has its
        // thread object: the entry is only joined once the assignment below is done (same lock).
        std::lock_guard lock(m_lock);
        worker->thread = std::thread(&RunningActions::threadMain, this, std::move(action), worker);
        return true;
    } catch (const std::system_error&) {
        std::lock_guard lock(m_lock);
        --m_running;
        m_workers.remove_if([worker](const Worker& w) { return &w == worker; });
        return false;
    }
}

void RunningActions::threadMain(std::unique_ptr<Action> action, Worker* self) {
    run(*action);
    action.reset(); // on this thread, as the action expects
    {
        std::lock_guard lock(m_lock);
        --m_running;
        self->ended = true;
    }
    if (m_threadEnded)
        m_threadEnded();
}

void RunningActions::run(Action& action) {
    try {
        CActionWatcher watcher(m_lock, m_changed);
        action.begin(&watcher, std::wstring());
        bool closing = false;
        {
            std::unique_lock lock(m_lock);
            m_changed.wait(lock, [&] { return m_closing || watcher.finished(); });
            closing = m_closing;
        }
        if (closing)
            action.abort();
    } catch (CViscoException& error) {
        // The family's records (an ActionException above all) are shown on the error monitor; any
        // other exception is written to the exception log rather than ending the program.
        try {
            reportToMonitor(error);
        } catch (const InvalidException&) {
            m_log->logText(error.what());
        }
    } catch (const HVXCMN::HVXException& error) {
        m_log->logException(error);
    } catch (const std::exception& error) {
        m_log->logText(std::string("action thread: ") + error.what());
    } catch (...) {
        m_log->logText("action thread: unknown exception");
    }
}

void RunningActions::signalClosing() {
    {
        std::lock_guard lock(m_lock);
        m_closing = true;
    }
    m_changed.notify_all();
}

bool RunningActions::closing() const {
    std::lock_guard lock(m_lock);
    return m_closing;
}

int RunningActions::count() const {
    std::lock_guard lock(m_lock);
    return m_running;
}

void RunningActions::joinEnded() {
    std::vector<std::thread> ended;
    {
        std::lock_guard lock(m_lock);
        for (auto it = m_workers.begin(); it != m_workers.end();) {
            if (it->ended) {
                ended.push_back(std::move(it->thread));
                it = m_workers.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (std::thread& thread : ended) {
        if (thread.joinable())
            thread.join();
    }
}
