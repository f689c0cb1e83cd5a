#pragma once

// The actions started from the Configure and Service menus, each on an action thread of its own.
// A thread begins its action and waits until the action reports its end or closing is signalled
// (then it aborts the action); it deletes the action and ends. Failures of the action are reported
// to the instrument manager (the family's records) or written to the exception log (the rest).
//
// The object owns the threads: joinEnded joins those that have ended, the destructor signals
// closing and joins them all. Closing, once signalled, stays signalled and refuses new actions.
// start, joinEnded and the destructor on the owner's thread; the rest on any thread.

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class Action;
class ExceptionLogFile;

class RunningActions {
public:
    // threadEnded runs on each action thread as its last step, after the count has dropped; it
    // must only hand the news on (post a message), since the owner may be waiting for the count.
    RunningActions(std::function<void()> threadEnded, std::shared_ptr<ExceptionLogFile> log);
    RunningActions(const RunningActions&) = delete;
    RunningActions& operator=(const RunningActions&) = delete;
    ~RunningActions();

    // Runs the action on a new thread, which owns it from now on. False (and the action deleted)
    // when closing has been signalled or the thread cannot be started.
    bool start(std::unique_ptr<Action> action);
    // Tells every running thread to abort its action, and refuses new ones.
    void signalClosing();
    bool closing() const;
    // Threads started and not yet at their end.
    int count() const;
    // Joins the threads that have ended (they are about to return: this does not wait for work).
    void joinEnded();

private:
    struct Worker {
        std::thread thread;
        bool ended = false;
    };

    void run(Action& action);
    void threadMain(std::unique_ptr<Action> action, Worker* self);

    std::function<void()> m_threadEnded;
    std::shared_ptr<ExceptionLogFile> m_log;
    mutable std::mutex m_lock;
    std::condition_variable m_changed; // closing signalled, or an action's end reported
    bool m_closing = false;
    int m_running = 0;
    std::list<Worker> m_workers; // stable addresses: each thread marks its own entry
};
