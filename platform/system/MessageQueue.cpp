/*
 * Carries messages, cross-thread calls and timers to the thread that owns a queue, and runs the
 * window handlers there. Other threads add entries under the mutex, then signal the condition
 * variable and the installed driver; the owner takes them out through get, peek or pump, or sleeps
 * in wait. A sent call goes into the target's queue, is run by its owner and comes back through
 * complete on the sender's queue, where waitForAnswer sleeps. The mutex is released around
 * handlers and before another queue is locked, so queue state may change across those points.
 */
#include "platform/system/MessageQueue.h"

#include <algorithm>
#include <utility>

namespace platform::messages {

// A null window means a message for the thread itself. The destroyed flag is guarded by this
// mutex, so a post either sees it or has its message erased by dropWindow.
bool MessageQueue::post(const Message& message, const WindowData* window) {
    std::lock_guard lock(m_mutex);
    if (m_closed || (window && window->destroyed))
        return false;
    m_posted.push_back(message);
    m_wakeup.notify_one();
    wakeLocked();
    return true;
}

// True means the call will be completed, by answer or by fail. After false nobody completes it, so
// the sender must not wait for it.
bool MessageQueue::enqueueSent(std::shared_ptr<SentCall> call) {
    std::lock_guard lock(m_mutex);
    if (m_closed || call->window->destroyed)
        return false;
    m_sent.push_back(std::move(call));
    m_wakeup.notify_one();
    wakeLocked();
    return true;
}

WPARAM MessageQueue::setTimer(WindowData& window, WPARAM id, Clock::duration period) {
    std::lock_guard lock(m_mutex);
    if (m_closed || window.destroyed)
        return 0;
    const Clock::time_point due = Clock::now() + period;
    // One entry per window and id: setting an existing timer again restarts it with the new
    // period.
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return t.window == window.handle() && t.id == id; });
    if (it != m_timers.end()) {
        it->period = period;
        it->due = due;
    } else {
        m_timers.push_back(Timer{window.handle(), id, period, due});
    }
    // The owner may be waiting for a later deadline, or none.
    m_wakeup.notify_one();
    wakeLocked();
    return id;
}

// WM_TIMER is built from m_timers at the moment it is taken, so erasing the entry leaves no queued
// tick behind. The owner needs no signal; at worst it wakes at the old deadline and waits again.
bool MessageQueue::killTimer(Window window, WPARAM id) {
    std::lock_guard lock(m_mutex);
    return std::erase_if(m_timers, [&](const Timer& t) { return t.window == window && t.id == id; }) > 0;
}

void MessageQueue::complete(SentCall& call, LRESULT result, std::exception_ptr error) {
    std::lock_guard lock(m_mutex);
    call.done = true;
    call.result = result;
    call.error = std::move(error);
    m_wakeup.notify_one();
}

// Quit is a flag, not a queue entry, so takeLocked can hold it back until the posted messages are
// gone. A second call before it is taken just replaces the exit code.
void MessageQueue::postQuit(int exitCode) {
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_exitCode = exitCode;
    m_wakeup.notify_one();
    wakeLocked();
}

bool MessageQueue::get(Message* message) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        answerSentLocked(lock);
        if (takeLocked(message, true, Clock::now()))
            return message->message != WM_QUIT;
        // The lock stays held from the failed take to the wait, so a post in between cannot be
        // missed.
        if (auto due = nextTimerLocked())
            m_wakeup.wait_until(lock, *due);
        else
            m_wakeup.wait(lock);
    }
}

bool MessageQueue::peek(Message* message, bool remove) {
    std::unique_lock lock(m_mutex);
    answerSentLocked(lock);
    return takeLocked(message, remove, Clock::now());
}

// Reports work without taking it or running handlers, hence the separate look at m_sent. A
// deadline already past still gets one check.
bool MessageQueue::wait(Clock::time_point deadline) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (!m_sent.empty() || hasWorkLocked(now))
            return true;
        if (now >= deadline)
            return false;
        Clock::time_point until = deadline;
        if (auto due = nextTimerLocked())
            until = std::min(until, *due);
        if (until == Clock::time_point::max())
            m_wakeup.wait(lock);
        else
            m_wakeup.wait_until(lock, until);
    }
}

LRESULT MessageQueue::waitForAnswer(SentCall& call) {
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Answer first what others send us: the owner of our target may be waiting for exactly that.
        answerSentLocked(lock);
        // Checked after answering, because the lock was released meanwhile and the answer may have
        // arrived with its signal unheard.
        if (call.done)
            break;
        m_wakeup.wait(lock);
    }
    if (call.error)
        std::rethrow_exception(call.error);
    return call.result;
}

PumpResult MessageQueue::pump() {
    PumpResult result;
    // With 3 messages queued and a handler that posts a fourth, 3 are dispatched and the fourth
    // stays for the next call.
    std::unique_lock lock(m_mutex);
    // Only what is queued now, so that a handler that posts again cannot keep the caller's loop here.
    std::size_t postedBudget = m_posted.size();
    for (;;) {
        answerSentLocked(lock);
        if (postedBudget == 0 || m_posted.empty())
            break;
        --postedBudget;
        Message message = m_posted.front();
        m_posted.pop_front();
        if (message.message == WM_QUIT && !message.window) {
            result.quit = true;
            result.exitCode = static_cast<int>(message.wParam);
            return result;
        }
        // A message without a window has no handler to go to and is dropped here; get and peek do
        // hand it out.
        if (!message.window)
            continue;
        lock.unlock();
        dispatchMessage(message);
        lock.lock();
    }
    if (m_quit) {
        m_quit = false;
        result.quit = true;
        result.exitCode = m_exitCode;
        return result;
    }
    // Each timer at most once per call: one whose handler outlasts its period is due again at once.
    const Clock::time_point now = Clock::now();
    Message message;
    // The fixed now ends the loop: with a positive period, a timer that was taken is next due
    // after it.
    while (takeTimerLocked(&message, true, now)) {
        lock.unlock();
        dispatchMessage(message);
        lock.lock();
        answerSentLocked(lock);
    }
    result.nextTimer = nextTimerLocked();
    return result;
}

void MessageQueue::installDriver(QueueDriver* driver) {
    std::lock_guard lock(m_mutex);
    m_driver = driver;
    // Work may already be waiting; the driver must hear of it.
    if (m_driver && (!m_sent.empty() || !m_posted.empty() || m_quit || !m_timers.empty()))
        m_driver->wake();
}

void MessageQueue::addWindow(std::shared_ptr<WindowData> window) {
    m_windows.push_back(std::move(window));
}

void MessageQueue::dropWindow(WindowData& window) {
    std::vector<std::shared_ptr<SentCall>> failed;
    {
        // Flag and queues change under one lock, so nothing for this window can slip in after the
        // purge.
        std::lock_guard lock(m_mutex);
        window.destroyed = true;
        const Window handle = window.handle();
        std::erase_if(m_posted, [&](const Message& m) { return m.window == handle; });
        std::erase_if(m_timers, [&](const Timer& t) { return t.window == handle; });
        for (auto it = m_sent.begin(); it != m_sent.end();) {
            if ((*it)->window.get() == &window) {
                failed.push_back(std::move(*it));
                it = m_sent.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::erase_if(m_windows, [&](const auto& w) { return w.get() == &window; });
    // Done after unlocking, since complete locks each sender's queue.
    fail(failed);
}

void MessageQueue::close() {
    std::vector<std::shared_ptr<SentCall>> failed;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        for (auto& window : m_windows)
            window->destroyed = true;
        failed.assign(m_sent.begin(), m_sent.end());
        m_sent.clear();
        m_posted.clear();
        m_timers.clear();
        m_driver = nullptr;
    }
    fail(failed);
    m_windows.clear();
}

// Leaves out m_sent. A timer counts from its due time on, matching the test in takeTimerLocked.
bool MessageQueue::hasWorkLocked(Clock::time_point now) const {
    return !m_posted.empty() || m_quit ||
           std::any_of(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.due <= now; });
}

// Windows' order: posted messages, then WM_QUIT, then timers.
bool MessageQueue::takeLocked(Message* message, bool remove, Clock::time_point now) {
    if (!m_posted.empty()) {
        *message = m_posted.front();
        if (remove)
            m_posted.pop_front();
        return true;
    }
    if (m_quit) {
        *message = Message{nullptr, WM_QUIT, static_cast<WPARAM>(m_exitCode), 0};
        if (remove)
            m_quit = false;
        return true;
    }
    return takeTimerLocked(message, remove, now);
}

bool MessageQueue::takeTimerLocked(Message* message, bool remove, Clock::time_point now) {
    auto earliest = std::min_element(m_timers.begin(), m_timers.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (earliest == m_timers.end() || earliest->due > now)
        return false;
    *message = Message{earliest->window, WM_TIMER, earliest->id, 0};
    if (remove) {
        // Periods missed while the thread was busy are not made up.
        earliest->due += earliest->period;
        // Due 100, period 30: taken at 110 it is next due at 130, keeping its rhythm. Taken at
        // 175, 130 is already past, so it becomes 205.
        if (earliest->due <= now)
            earliest->due = now + earliest->period;
    }
    return true;
}

std::optional<Clock::time_point> MessageQueue::nextTimerLocked() const {
    auto earliest = std::min_element(m_timers.begin(), m_timers.end(),
                                     [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (earliest == m_timers.end())
        return std::nullopt;
    return earliest->due;
}

// The driver is called under the lock so that removing it guarantees no later call.
void MessageQueue::wakeLocked() {
    // The mutex is not recursive, so wake() must not call back into this queue's locking methods.
    if (m_driver)
        m_driver->wake();
}

void MessageQueue::answerSentLocked(std::unique_lock<std::mutex>& lock) {
    while (!m_sent.empty()) {
        // The local pointer keeps the call alive once it has left the queue. The handler may
        // change m_sent, so the loop looks at the front afresh each time.
        std::shared_ptr<SentCall> call = std::move(m_sent.front());
        m_sent.pop_front();
        lock.unlock();
        answer(*call);
        lock.lock();
    }
}

void MessageQueue::answer(SentCall& call) {
    LRESULT result = 0;
    std::exception_ptr error;
    // Only this thread destroys its windows, so the flag cannot change under us.
    if (!call.window->destroyed) {
        // An exception belongs to the sender: it is carried over and rethrown by waitForAnswer,
        // and does not unwind this thread's loop.
        try {
            result = call.window->handler(call.window->handle(), call.message.message, call.message.wParam,
                                          call.message.lParam);
        } catch (...) {
            error = std::current_exception();
        }
    }
    call.sender->complete(call, result, std::move(error));
}

void MessageQueue::fail(std::vector<std::shared_ptr<SentCall>>& calls) {
    for (auto& call : calls)
        call->sender->complete(*call, 0, nullptr);
}

} // namespace platform::messages
