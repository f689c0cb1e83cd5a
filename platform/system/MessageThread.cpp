/*
 * Runs a message loop on a worker thread and carries failures back to the thread that stops it.
 * The constructor blocks on a promise until setup has finished, run() then dispatches messages
 * until WM_QUIT or an exception, and stop() posts that quit, joins and rethrows what run() stored.
 */
#include "platform/system/MessageThread.h"

#include <cstdio>
#include <future>
#include <utility>

namespace platform::messages {

MessageThread::MessageThread(Task setup, Task teardown) {
    std::promise<ThreadId> started;
    std::future<ThreadId> ready = started.get_future();
    m_thread =
        std::thread(&MessageThread::run, this, std::move(setup), std::move(teardown), std::move(started));
    try {
        m_threadId = ready.get();
    } catch (...) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread would terminate the process.
        m_thread.join();
        throw;
    }
}

MessageThread::~MessageThread() {
    try {
        stop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "message thread %u: a message handler failed: %s\n", m_threadId, e.what());
    } catch (...) {
        std::fprintf(stderr, "message thread %u: a message handler failed\n", m_threadId);
    }
}

void MessageThread::stop() {
    if (m_thread.joinable()) {
        // Fails when the loop has already ended; the join is all that is left then.
        postThreadMessage(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
}

void MessageThread::run(Task setup, Task teardown, std::promise<ThreadId> started) {
    try {
        // Asking for the id creates this thread's queue, so a WM_QUIT posted after the constructor
        // returns has somewhere to go.
        const ThreadId id = currentThreadId();
        if (setup)
            setup();
        started.set_value(id);
    } catch (...) {
        started.set_exception(std::current_exception());
        return;
    }
    try {
        Message message;
        while (getMessage(&message)) {
            // Thread messages other than WM_QUIT have no handler here.
            if (message.window)
                dispatchMessage(message);
        }
    } catch (...) {
        m_error = std::current_exception();
    }
    try {
        if (teardown)
            teardown();
    } catch (...) {
        // The first failure wins: a teardown exception is dropped when the loop has already stored
        // one.
        if (!m_error)
            m_error = std::current_exception();
    }
}

} // namespace platform::messages
