#pragma once

// A worker thread that owns a message queue and runs its loop until stopped, like the suite's
// Windows worker threads with hidden windows (the database thread, for one).

#include "platform/system/Export.h"
#include "platform/system/Messages.h"

#include <exception>
#include <functional>
#include <future>
#include <thread>

namespace platform::messages {

class ORVANTA_EXPORT MessageThread {
public:
    using Task = std::function<void()>;

    // setup runs on the new thread before its loop: create the thread's windows there. The constructor
    // returns once setup has run, and rethrows its exception (the thread has ended then).
    // teardown runs on the thread after its loop, while its windows still exist.
    explicit MessageThread(Task setup = {}, Task teardown = {});
    // Stops the thread; a handler failure that stop() did not rethrow is written to stderr.
    ~MessageThread();
    MessageThread(const MessageThread&) = delete;
    MessageThread& operator=(const MessageThread&) = delete;

    ThreadId threadId() const { return m_threadId; }

    // Posts WM_QUIT and joins; not to be called from the thread itself. While it joins, the caller
    // answers no sent messages, so none of this thread's handlers may be sending to the caller then.
    // Rethrows, once, the exception that a posted message's handler or teardown let escape: that
    // ended the loop, and the thread's windows went with it. Sent messages never end the loop: their
    // failure goes to the sender.
    void stop();

private:
    void run(Task setup, Task teardown, std::promise<ThreadId> started);

    std::thread m_thread;
    ThreadId m_threadId = 0;
    std::exception_ptr m_error; // written by the thread, read after joining it
};

} // namespace platform::messages
