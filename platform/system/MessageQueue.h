#pragma once

// The queue of one thread behind the functions of Messages.h; internal to platform_system.
//
// Lock order: a thread holds at most one queue's lock at a time, and never the window table's lock
// together with a queue's. Handlers always run with no lock held.

#include "platform/system/Messages.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::messages {

class MessageQueue;

struct WindowData {
    std::uintptr_t id = 0;
    WindowProc handler;
    std::weak_ptr<MessageQueue> owner;
    bool destroyed = false;  // written by the owner thread under the owner's lock
    bool destroying = false; // owner thread only

    Window handle() const { return reinterpret_cast<Window>(id); }
};

// A message sent across threads, waiting for its answer.
struct SentCall {
    std::shared_ptr<WindowData> window;
    Message message;
    std::shared_ptr<MessageQueue> sender;
    // Guarded by the sender's lock.
    bool done = false;
    LRESULT result = 0;
    std::exception_ptr error;
};

class MessageQueue {
public:
    explicit MessageQueue(ThreadId id) : m_id(id) {}
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    ThreadId id() const { return m_id; }

    // Any thread. False once the window is destroyed or the queue closed.
    bool post(const Message& message, const WindowData* window);
    bool enqueueSent(std::shared_ptr<SentCall> call);
    WPARAM setTimer(WindowData& window, WPARAM id, Clock::duration period);
    bool killTimer(Window window, WPARAM id);
    // On the sender's queue, from the thread that handled the call.
    void complete(SentCall& call, LRESULT result, std::exception_ptr error);

    // Owner thread only.
    void postQuit(int exitCode);
    bool get(Message* message);
    bool peek(Message* message, bool remove);
    bool wait(Clock::time_point deadline);
    LRESULT waitForAnswer(SentCall& call);
    PumpResult pump();
    void installDriver(QueueDriver* driver);
    void addWindow(std::shared_ptr<WindowData> window);
    // Drops the window's queued messages and timers and fails the sends waiting for it.
    void dropWindow(WindowData& window);
    const std::vector<std::shared_ptr<WindowData>>& windows() const { return m_windows; }
    // At thread end: every window destroyed, every waiting sender answered 0.
    void close();

private:
    struct Timer {
        Window window;
        WPARAM id;
        Clock::duration period;
        Clock::time_point due;
    };

    // Called with the lock held.
    bool hasWorkLocked(Clock::time_point now) const;
    bool takeLocked(Message* message, bool remove, Clock::time_point now);
    bool takeTimerLocked(Message* message, bool remove, Clock::time_point now);
    std::optional<Clock::time_point> nextTimerLocked() const;
    void wakeLocked();
    // Runs every waiting sent message; returns with the lock held again.
    void answerSentLocked(std::unique_lock<std::mutex>& lock);

    static void answer(SentCall& call);
    static void fail(std::vector<std::shared_ptr<SentCall>>& calls);

    const ThreadId m_id;
    std::mutex m_mutex;
    std::condition_variable m_wakeup; // only the owner thread waits on it
    std::deque<Message> m_posted;
    std::deque<std::shared_ptr<SentCall>> m_sent;
    std::vector<Timer> m_timers;
    bool m_quit = false;
    int m_exitCode = 0;
    bool m_closed = false;
    QueueDriver* m_driver = nullptr;
    std::vector<std::shared_ptr<WindowData>> m_windows; // owner thread only
};

} // namespace platform::messages
