#pragma once

#include "framework/IActionThread.h"
#include "platform/system/Export.h"

#include <boost/thread/thread.hpp>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

// Runs its actions in order on a worker thread of its own and tells the thread watcher: onThreadBegin;
// for each index onPreAction, the action's run (skipped for a disabled action), onPostAction; at a
// pause onPauseThread and, after resume, onResumeThread; onThreadFinish at the end. Watchers are
// called on the worker, never under the thread lock; the running action's abort is called under it.
//
// The worker's place in the list only moves forward: a thread whose worker has passed the last action
// is finished and takes no further actions or starts until its list is emptied, so one thread serves
// one job. A worker stopped by abort or by a failure is not finished; start runs again from where it
// stopped.
//
// Every failure inside the worker is handed to the process-wide exception logger and never leaves the
// thread: an HVXException of level 0 from an action only ends that action; anything else ends the
// worker (an HVXException of level 2 is logged as level 1). The action's watcher gets onActionFinish
// either way.
//
// The object owns and joins its worker. The last reference must not be dropped on the worker (inside
// a watcher call): the worker cannot join itself.
class ORVANTA_EXPORT ActionThread : public IActionThread {
public:
    // An idle thread with an empty list, or with the action as entry 0.
    static std::shared_ptr<IActionThread> create();
    static std::shared_ptr<IActionThread> create(std::shared_ptr<IAction> action);

    ActionThread(const ActionThread&) = delete;
    ActionThread& operator=(const ActionThread&) = delete;
    // Aborts and joins the worker.
    ~ActionThread() override;

    // Returns when the worker has ended, which can take as long as the running action needs to notice
    // its abort. From the worker (a watcher) it only asks the worker to stop.
    void abort() override;
    std::shared_ptr<ErrorInfo> actionError(std::uint8_t index) override;
    ActionStatus actionStatus(std::uint8_t index) override;
    // Refused when finished, when the list is full, for a null action, and while running (paused
    // included) before the worker's place, or at it once the worker has taken the action there; and
    // while an action runs: with refuseWhileBusy once that action has started, otherwise at or
    // before its index.
    bool addAction(std::shared_ptr<IAction> action, std::uint8_t position, bool refuseWhileBusy) override;
    std::shared_ptr<IAction> currentAction() override;
    std::uint8_t currentRunningIndex() override;
    std::shared_ptr<IAction> getAction(std::uint8_t index) override;
    // Ignored when not running. At once: the running action is aborted and, after resume, runs again.
    void pause(bool afterCurrent) override;
    bool paused() override;
    bool pausePending() override;
    // While running, the worker's own index is removed only with force and when its action is not
    // running, and indices before it only with force (the worker then keeps to the action it is at).
    bool removeAction(std::uint8_t index, bool force) override;
    bool removeAll() override;
    void resume() override;
    bool running() override;
    // False when running, when there is nothing left to run (an empty list, or the worker has passed
    // the end), or when called from the worker.
    bool start(std::shared_ptr<IActionWatcher> actionWatcher, const std::wstring& context,
               std::shared_ptr<IActionThreadWatcher> threadWatcher) override;

private:
    struct ConstructionKey {};

public:
    ActionThread(ConstructionKey, std::shared_ptr<IAction> action);

private:
    enum class RunOutcome { Ran, FailedAndGoOn, EndWorker };

    void WorkerThread(std::shared_ptr<IActionWatcher> actionWatcher, std::wstring context,
                      std::shared_ptr<IActionThreadWatcher> threadWatcher);
    // True when the worker has passed the last action.
    bool RunActions(const std::shared_ptr<IActionWatcher>& actionWatcher, const std::wstring& context,
                    const std::shared_ptr<IActionThreadWatcher>& threadWatcher);
    RunOutcome RunAction(const std::shared_ptr<IAction>& action, const std::shared_ptr<IActionWatcher>& actionWatcher,
                         const std::wstring& context);
    void ThreadCleanup(bool finished);
    void PauseLocked(bool afterCurrent);
    bool IsWorkerThread() const;
    // The thread lock; a failure to take it raises an HVXResourceException of level 1 naming where.
    std::unique_lock<std::mutex> LockThread(const char* where);

    std::mutex m_mutex;
    // The worker waits on it while paused and between actions; signalled on resume and abort.
    std::condition_variable m_resumeCondition;
    std::vector<std::shared_ptr<IAction>> m_actions;
    std::uint8_t m_currentIndex = kNoIndex;
    // The index the worker is at; only moves forward.
    std::uint8_t m_position = 0;
    // The worker has taken the action at m_position and not yet moved on.
    bool m_positionTaken = false;
    // An entry at or before m_position was removed while running: the worker keeps its index this pass.
    bool m_listChanged = false;
    bool m_isRunning = false;
    bool m_finished = false;
    bool m_pauseRequested = false;
    bool m_pauseAfterCurrent = false;
    // The action at the worker's index must run again (it was stopped by a pause), even when the pause
    // is lifted before the worker gets to it.
    bool m_rerunCurrent = false;
    // Asked by abort; the worker ends at its next stop point.
    bool m_stopRequested = false;

    // Serialises start, abort and destruction over the worker handle; never taken by the worker.
    std::mutex m_controlMutex;
    boost::thread m_worker;
};

} // namespace ORVANTA_CMN
