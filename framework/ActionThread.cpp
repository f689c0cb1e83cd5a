#include "framework/ActionThread.h"

#include "framework/ErrorInfo.h"
#include "framework/FrameworkStrings.h"
#include "framework/IAction.h"
#include "framework/IActionThreadWatcher.h"
#include "framework/IActionWatcher.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/StringUtilities.h"
#include "utilities/ThreadResourceError.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace ORVANTA_CMN {

namespace {

// "A resource allocation error occurred while running an action thread."
constexpr unsigned kMsgActionThreadResource = 202;

constexpr const char* kWorkerName = "ActionThread::WorkerThread()";
constexpr const char* kCleanupName = "ActionThread::ThreadCleanup()";
constexpr const char* kStartName = "ActionThread::start()";

// The worker waits this long between actions, after its interruption point; a stop request ends the
// wait.
constexpr std::chrono::milliseconds kBetweenActions{1};

// The action thread whose worker is the calling thread, if any.
thread_local const ActionThread* t_workerOf = nullptr;

// A lock or thread failure of the action thread at the place the context names.
HVXCMN::ThreadResourceFailure resourceFailure(std::string context) {
    return {std::move(context), HVXCMN::HVXLevel1, frameworkstrings::userMessage(kMsgActionThreadResource)};
}

HVXCMN::HVXExceptionLevel levelOf(const HVXCMN::HVXException& error) {
    const HVXCMN::HVXExceptionLevel* level = boost::get_error_info<HVXCMN::tagExceptionLevel>(error);
    return level ? *level : HVXCMN::HVXLevel0;
}

// Hands a failure to the process-wide logger: an HVXException of level 2 as level 1, anything else
// wrapped in an HVXException of level 1 that nests it. Call it inside the handler of the failure.
void logFailure(const char* where) {
    try {
        throw;
    } catch (HVXCMN::HVXException& error) {
        if (levelOf(error) == HVXCMN::HVXLevel2)
            error << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        HVXCMN::GetExceptionLogger().logException(error);
    } catch (const std::exception& cause) {
        HVXCMN::HVXResourceException error(std::string(where) + " : action ended due to std::exception '" +
                                           cause.what() + "'.\n");
        error << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1)
              << HVXCMN::tagNestedException(boost::current_exception());
        HVXCMN::GetExceptionLogger().logException(error);
    } catch (...) {
        HVXCMN::HVXResourceException error(std::string(where) + " : action ended due to an unknown exception.\n");
        error << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1)
              << HVXCMN::tagNestedException(boost::current_exception());
        HVXCMN::GetExceptionLogger().logException(error);
    }
}

// Logging must never end the worker: a logger that fails loses that report only.
void logFailureQuietly(const char* where) {
    try {
        logFailure(where);
    } catch (...) {
    }
}

} // namespace

std::shared_ptr<IActionThread> ActionThread::create() {
    return std::make_shared<ActionThread>(ConstructionKey{}, nullptr);
}

std::shared_ptr<IActionThread> ActionThread::create(std::shared_ptr<IAction> action) {
    return std::make_shared<ActionThread>(ConstructionKey{}, std::move(action));
}

ActionThread::ActionThread(ConstructionKey, std::shared_ptr<IAction> action) {
    if (action)
        m_actions.push_back(std::move(action));
}

ActionThread::~ActionThread() {
    try {
        abort();
    } catch (...) {
        // Without the lock the running action cannot be told; stop the worker all the same.
        if (!IsWorkerThread() && m_worker.joinable()) {
            m_worker.interrupt();
            m_worker.join();
        }
    }
}

void ActionThread::abort() {
    if (IsWorkerThread()) {
        // A watcher on the worker: the worker cannot wait for itself. It stops at its next stop point.
        {
            std::lock_guard lock(m_mutex);
            if (!m_isRunning)
                return;
            if (m_currentIndex < m_actions.size())
                m_actions[m_currentIndex]->abort();
            m_stopRequested = true;
        }
        return;
    }
    std::lock_guard control(m_controlMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_isRunning) {
            if (m_currentIndex < m_actions.size())
                m_actions[m_currentIndex]->abort();
            m_stopRequested = true;
        }
    }
    m_resumeCondition.notify_all();
    if (m_worker.joinable()) {
        // Reaches the running action's own interruption points too; the flag covers the worker's.
        m_worker.interrupt();
        m_worker.join();
    }
}

std::shared_ptr<ErrorInfo> ActionThread::actionError(std::uint8_t index) {
    std::lock_guard lock(m_mutex);
    return index < m_actions.size() ? m_actions[index]->error() : nullptr;
}

ActionStatus ActionThread::actionStatus(std::uint8_t index) {
    std::lock_guard lock(m_mutex);
    return index < m_actions.size() ? m_actions[index]->status() : ActionNoAction;
}

bool ActionThread::addAction(std::shared_ptr<IAction> action, std::uint8_t position, bool refuseWhileBusy) {
    if (!action)
        return false;
    std::lock_guard lock(m_mutex);
    if (m_finished || m_actions.size() >= kMaxActions)
        return false;
    const std::size_t at = std::min<std::size_t>(position, m_actions.size());
    // Before the worker's place (also while paused) an entry would never run, and the entries the
    // worker has passed would move up to its place and run again. Its place takes an entry only until
    // the worker has taken the action there.
    if (m_isRunning && (at < m_position || (at == m_position && m_positionTaken)))
        return false;
    if (m_isRunning && m_currentIndex < m_actions.size()) {
        if (refuseWhileBusy) {
            if (m_actions[m_currentIndex]->status() > ActionNotStarted)
                return false;
        } else if (position <= m_currentIndex) {
            return false;
        }
    }
    m_actions.insert(m_actions.begin() + static_cast<std::ptrdiff_t>(at), std::move(action));
    return true;
}

std::shared_ptr<IAction> ActionThread::currentAction() {
    std::lock_guard lock(m_mutex);
    return m_currentIndex < m_actions.size() ? m_actions[m_currentIndex] : nullptr;
}

std::uint8_t ActionThread::currentRunningIndex() {
    std::lock_guard lock(m_mutex);
    return m_currentIndex;
}

std::shared_ptr<IAction> ActionThread::getAction(std::uint8_t index) {
    std::lock_guard lock(m_mutex);
    return index < m_actions.size() ? m_actions[index] : nullptr;
}

void ActionThread::pause(bool afterCurrent) {
    std::lock_guard lock(m_mutex);
    PauseLocked(afterCurrent);
}

bool ActionThread::paused() {
    std::lock_guard lock(m_mutex);
    return m_pauseRequested;
}

bool ActionThread::pausePending() {
    std::lock_guard lock(m_mutex);
    return m_pauseAfterCurrent;
}

bool ActionThread::removeAction(std::uint8_t index, bool force) {
    std::lock_guard lock(m_mutex);
    if (index >= m_actions.size())
        return false;
    if (m_isRunning) {
        if (index == m_position) {
            if (!force || m_actions[index]->status() == ActionRunning)
                return false;
        } else if (!force && index < m_position) {
            return false;
        }
    }
    m_actions.erase(m_actions.begin() + index);
    if (force && m_isRunning && index <= m_position) {
        if (m_currentIndex != kNoIndex)
            --m_currentIndex;
        m_listChanged = true;
        // The worker keeps its index: the entry there now is the next it takes.
        m_positionTaken = false;
    }
    if (m_actions.empty()) {
        // An emptied list is filled afresh: the next run starts at its first entry.
        m_finished = false;
        m_position = 0;
    }
    return true;
}

bool ActionThread::removeAll() {
    std::lock_guard lock(m_mutex);
    if (m_isRunning)
        return false;
    m_actions.clear();
    m_finished = false;
    m_position = 0;
    return true;
}

void ActionThread::resume() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_pauseRequested)
            return;
        m_pauseRequested = false;
        m_pauseAfterCurrent = false;
    }
    m_resumeCondition.notify_all();
}

bool ActionThread::running() {
    std::lock_guard lock(m_mutex);
    return m_isRunning;
}

bool ActionThread::start(std::shared_ptr<IActionWatcher> actionWatcher, const std::wstring& context,
                         std::shared_ptr<IActionThreadWatcher> threadWatcher) {
    if (IsWorkerThread())
        return false;
    std::lock_guard control(m_controlMutex);
    const auto nothingToRun = [this] { return m_actions.empty() || m_finished || m_position >= m_actions.size(); };
    {
        std::lock_guard lock(m_mutex);
        if (m_isRunning || nothingToRun())
            return false;
    }
    // An earlier run that has ended may still be telling its watcher; let it finish first.
    if (m_worker.joinable())
        m_worker.join();
    {
        std::lock_guard lock(m_mutex);
        if (nothingToRun())
            return false;
        m_finished = false;
        m_stopRequested = false;
        m_rerunCurrent = false;
        m_isRunning = true;
    }
    try {
        m_worker = boost::thread(&ActionThread::WorkerThread, this, std::move(actionWatcher), context,
                                 std::move(threadWatcher));
    } catch (const boost::thread_resource_error& error) {
        {
            std::lock_guard lock(m_mutex);
            m_isRunning = false;
        }
        HVXCMN::RaiseThreadResourceError(
            [] { return resourceFailure(std::string(kStartName) + " : unable to start the worker"); }, error);
    }
    return true;
}

void ActionThread::WorkerThread(std::shared_ptr<IActionWatcher> actionWatcher, std::wstring context,
                                std::shared_ptr<IActionThreadWatcher> threadWatcher) {
    t_workerOf = this;
    bool finished = false;
    try {
        finished = RunActions(actionWatcher, context, threadWatcher);
    } catch (const boost::thread_interrupted&) {
        // Stopped by abort: ends quietly.
    } catch (...) {
        logFailureQuietly(kWorkerName);
    }

    // The end is told whatever happened; an abort that comes now has nothing left to interrupt.
    boost::this_thread::disable_interruption noInterruption;
    try {
        ThreadCleanup(finished);
    } catch (...) {
        logFailureQuietly(kCleanupName);
    }
    if (threadWatcher) {
        try {
            threadWatcher->onThreadFinish();
        } catch (...) {
            logFailureQuietly(kWorkerName);
        }
    }
}

bool ActionThread::RunActions(const std::shared_ptr<IActionWatcher>& actionWatcher, const std::wstring& context,
                              const std::shared_ptr<IActionThreadWatcher>& threadWatcher) {
    std::uint8_t index = 0;
    {
        auto lock = LockThread(kWorkerName);
        index = m_position;
    }
    if (threadWatcher)
        threadWatcher->onThreadBegin();

    for (;;) {
        boost::this_thread::interruption_point();
        std::shared_ptr<IAction> action;
        {
            auto lock = LockThread(kWorkerName);
            m_resumeCondition.wait_for(lock, kBetweenActions, [this] { return m_stopRequested; });
            if (m_stopRequested)
                return false;
            m_listChanged = false;
        }
        if (threadWatcher)
            threadWatcher->onPreAction(index);
        {
            auto lock = LockThread(kWorkerName);
            if (index < m_actions.size())
                action = m_actions[index];
            m_positionTaken = action != nullptr;
        }
        if (!action)
            return true;

        if (!action->disabled()) {
            {
                auto lock = LockThread(kWorkerName);
                // From here an abort reaches the action, which keeps it into its run; one that came
                // before has told no action.
                if (m_stopRequested)
                    return false;
                action->runHandedOver();
                if (!m_listChanged)
                    m_currentIndex = index;
            }
            if (RunAction(action, actionWatcher, context) == RunOutcome::EndWorker)
                return false;
            if (threadWatcher)
                threadWatcher->onPostAction(index);
        }

        bool pausing = false;
        {
            auto lock = LockThread(kWorkerName);
            // An action stopped by an instant pause runs again: the worker keeps its index, also when
            // the pause was lifted before the worker got here.
            const bool keepIndex = m_listChanged || m_rerunCurrent;
            m_rerunCurrent = false;
            if (!keepIndex)
                m_position = ++index;
            m_positionTaken = false;
            if (m_pauseAfterCurrent) {
                // No action runs now, so this pause aborts nothing.
                m_pauseAfterCurrent = false;
                PauseLocked(false);
            }
            pausing = m_pauseRequested;
        }
        if (pausing) {
            if (threadWatcher)
                threadWatcher->onPauseThread(index);
            {
                auto lock = LockThread(kWorkerName);
                m_resumeCondition.wait(lock, [this] { return !m_pauseRequested || m_stopRequested; });
                if (m_stopRequested)
                    return false;
            }
            if (threadWatcher)
                threadWatcher->onResumeThread(index);
        }
    }
}

ActionThread::RunOutcome ActionThread::RunAction(const std::shared_ptr<IAction>& action,
                                                 const std::shared_ptr<IActionWatcher>& actionWatcher,
                                                 const std::wstring& context) {
    RunOutcome outcome = RunOutcome::Ran;
    try {
        action->run(actionWatcher, context);
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (...) {
        bool goOn = false;
        try {
            throw;
        } catch (const HVXCMN::HVXException& error) {
            goOn = levelOf(error) == HVXCMN::HVXLevel0;
        } catch (...) {
        }
        logFailureQuietly(kWorkerName);
        if (actionWatcher)
            actionWatcher->onActionFinish(context);
        if (!goOn)
            return RunOutcome::EndWorker;
        outcome = RunOutcome::FailedAndGoOn;
    }

    if (outcome == RunOutcome::Ran && action->signalPause()) {
        // An instrument error asked for a pause: an action that wants to run again pauses the thread
        // at once, so the index stays; any other lets the thread pause before the next action.
        const bool rerun = action->rerunAfterSignalPause();
        auto lock = LockThread(kWorkerName);
        if (!m_listChanged)
            m_currentIndex = kNoIndex;
        PauseLocked(!rerun);
        if (rerun)
            m_rerunCurrent = true;
    }
    auto lock = LockThread(kWorkerName);
    if (!m_listChanged)
        m_currentIndex = kNoIndex;
    return outcome;
}

void ActionThread::ThreadCleanup(bool finished) {
    auto lock = LockThread(kCleanupName);
    if (finished)
        m_finished = true;
    m_isRunning = false;
    m_positionTaken = false;
    m_pauseAfterCurrent = false;
    // A pause does not outlive its run: a later start must not pause and repeat its first action.
    m_pauseRequested = false;
    m_currentIndex = kNoIndex;
}

void ActionThread::PauseLocked(bool afterCurrent) {
    if (!m_isRunning)
        return;
    if (!afterCurrent && m_currentIndex < m_actions.size()) {
        m_actions[m_currentIndex]->abort();
        m_rerunCurrent = true;
    }
    m_pauseRequested = !afterCurrent;
    m_pauseAfterCurrent = afterCurrent;
}

bool ActionThread::IsWorkerThread() const {
    return t_workerOf == this;
}

std::unique_lock<std::mutex> ActionThread::LockThread(const char* where) {
    return HVXCMN::LockOrRaise(
        m_mutex, [where] { return resourceFailure(std::string(where) + " : unable to acquire mutex"); });
}

} // namespace ORVANTA_CMN
