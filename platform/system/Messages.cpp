/*
 * Gives each thread that uses it a message queue, and routes calls by window handle or thread id
 * to the right one. Two process-wide tables under one mutex map handles to windows and ids to
 * queues; the queue itself is held by a thread-local holder, whose destructor takes the thread's
 * entries out again. Posting and sending look up the window, lock its weak owner reference and
 * hand the message to that queue. Receiving functions work on the calling thread's own queue, and
 * dispatching calls the handler directly.
 */
#include "platform/system/Messages.h"

#include "platform/system/MessageQueue.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace platform::messages {

namespace {

// Process-wide tables of windows and thread queues.
struct Tables {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, std::shared_ptr<WindowData>> windows;
    // Weak, so the table never keeps the queue of an ended thread alive.
    std::unordered_map<ThreadId, std::weak_ptr<MessageQueue>> threads;
    std::uintptr_t nextWindowId = 1;
    ThreadId nextThreadId = 1;
};

Tables& tables() {
    static Tables instance;
    return instance;
}

// Closes the thread's queue when the thread ends.
struct QueueHolder {
    std::shared_ptr<MessageQueue> queue;

    ~QueueHolder() {
        if (!queue)
            return;
        // Out of the tables first, so that a sender answered 0 finds the windows gone.
        {
            Tables& t = tables();
            std::lock_guard lock(t.mutex);
            for (const auto& window : queue->windows())
                t.windows.erase(window->id);
            t.threads.erase(queue->id());
        }
        queue->close();
    }
};

thread_local QueueHolder t_queue;

// The calling thread's queue, created on first use like a Windows thread's.
const std::shared_ptr<MessageQueue>& currentQueue() {
    // No lock is needed for this test, since the holder is thread-local; only the id counter and
    // the table are shared.
    if (!t_queue.queue) {
        Tables& t = tables();
        std::lock_guard lock(t.mutex);
        t_queue.queue = std::make_shared<MessageQueue>(t.nextThreadId++);
        t.threads.emplace(t_queue.queue->id(), t_queue.queue);
    }
    return t_queue.queue;
}

std::shared_ptr<WindowData> findWindow(Window window) {
    if (!window)
        return nullptr;
    Tables& t = tables();
    std::lock_guard lock(t.mutex);
    auto it = t.windows.find(reinterpret_cast<std::uintptr_t>(window));
    // The returned shared pointer keeps the window's data valid after the lock is released, even
    // if its owner destroys the window meanwhile.
    return it == t.windows.end() ? nullptr : it->second;
}

// The window when the calling thread owns it; never creates a queue for the caller.
std::shared_ptr<WindowData> findOwnWindow(Window window) {
    // Without this test, a caller with no queue would match a window whose owner has expired,
    // because both pointers would be null.
    if (!t_queue.queue)
        return nullptr;
    auto data = findWindow(window);
    if (!data || data->owner.lock() != t_queue.queue || data->destroyed)
        return nullptr;
    return data;
}

} // namespace

ThreadId currentThreadId() {
    return currentQueue()->id();
}

Window createWindow(WindowProc handler) {
    if (!handler)
        return nullptr;
    const auto& queue = currentQueue();
    auto data = std::make_shared<WindowData>();
    data->handler = std::move(handler);
    data->owner = queue;
    {
        Tables& t = tables();
        std::lock_guard lock(t.mutex);
        data->id = t.nextWindowId++;
        t.windows.emplace(data->id, data);
    }
    // The queue's window list is what the holder walks at thread end to clear the table.
    queue->addWindow(data);
    return data->handle();
}

bool destroyWindow(Window window) {
    auto data = findOwnWindow(window);
    // A handler that calls destroyWindow again from its WM_DESTROY gets false here instead of
    // recursing.
    if (!data || data->destroying)
        return false;
    data->destroying = true;
    // The window is torn down even when its WM_DESTROY handler throws.
    struct Teardown {
        std::shared_ptr<WindowData>& data;
        ~Teardown() {
            {
                Tables& t = tables();
                std::lock_guard lock(t.mutex);
                t.windows.erase(data->id);
            }
            t_queue.queue->dropWindow(*data);
        }
    } teardown{data};
    data->handler(window, WM_DESTROY, 0, 0);
    return true;
}

bool isWindow(Window window) {
    auto data = findWindow(window);
    // A table entry can briefly outlive its owner's queue, so both are checked.
    return data && !data->owner.expired();
}

ThreadId windowThreadId(Window window) {
    auto data = findWindow(window);
    if (!data)
        return 0;
    auto owner = data->owner.lock();
    return owner ? owner->id() : 0;
}

bool postMessage(Window window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto data = findWindow(window);
    if (!data)
        return false;
    auto owner = data->owner.lock();
    return owner && owner->post(Message{window, message, wParam, lParam}, data.get());
}

LRESULT sendMessage(Window window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto data = findWindow(window);
    if (!data)
        return 0;
    auto owner = data->owner.lock();
    if (!owner)
        return 0;
    // Gives the caller a queue if it has none, because the wait for the answer below happens on
    // it.
    const auto& self = currentQueue();
    // A queued call would make the thread wait for itself, so the handler is called directly and
    // its exceptions pass straight to the caller.
    if (owner == self)
        return data->destroyed ? 0 : data->handler(window, message, wParam, lParam);

    auto call = std::make_shared<SentCall>();
    call->window = std::move(data);
    call->message = Message{window, message, wParam, lParam};
    call->sender = self;
    if (!owner->enqueueSent(call))
        return 0;
    owner.reset(); // the owner thread may end while we wait; its queue then answers 0
    return self->waitForAnswer(*call);
}

bool postThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam) {
    std::shared_ptr<MessageQueue> queue;
    {
        Tables& t = tables();
        std::lock_guard lock(t.mutex);
        auto it = t.threads.find(thread);
        if (it != t.threads.end())
            queue = it->second.lock();
    }
    // The post is made after the table lock is released; the shared pointer keeps the queue alive
    // even if its thread ends in between.
    return queue && queue->post(Message{nullptr, message, wParam, lParam}, nullptr);
}

void postQuitMessage(int exitCode) {
    currentQueue()->postQuit(exitCode);
}

bool getMessage(Message* message) {
    return currentQueue()->get(message);
}

bool peekMessage(Message* message, bool remove) {
    return currentQueue()->peek(message, remove);
}

bool waitMessage(Clock::time_point deadline) {
    return currentQueue()->wait(deadline);
}

LRESULT dispatchMessage(const Message& message) {
    auto data = findOwnWindow(message.window);
    if (!data)
        return 0;
    // data holds the window's record while the handler runs, even when the handler destroys its
    // own window.
    return data->handler(message.window, message.message, message.wParam, message.lParam);
}

WPARAM setTimer(Window window, WPARAM id, std::chrono::milliseconds period) {
    // 0 is the failure result, so it cannot also be a timer id.
    if (id == 0)
        return 0;
    auto data = findWindow(window);
    if (!data)
        return 0;
    auto owner = data->owner.lock();
    if (!owner)
        return 0;
    // Raises short periods to the minimum: 3 ms, 0 or a negative period all become 10 ms, while
    // 250 ms stays as it is.
    return owner->setTimer(*data, id, std::max<Clock::duration>(period, kMinimumTimerPeriod));
}

bool killTimer(Window window, WPARAM id) {
    auto data = findWindow(window);
    if (!data)
        return false;
    auto owner = data->owner.lock();
    return owner && owner->killTimer(window, id);
}

void installQueueDriver(QueueDriver* driver) {
    currentQueue()->installDriver(driver);
}

PumpResult pumpMessages() {
    return currentQueue()->pump();
}

} // namespace platform::messages
