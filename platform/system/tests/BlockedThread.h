#pragma once

// Whether a thread of this process has come to rest on a lock or a condition, read from the system
// call it sleeps in (/proc/self/task/<id>/syscall): a test sees that a call waits without giving it a
// fixed time to get there. A short wait on another lock on the way shows the same; a test that uses
// it must hold either way and only loses its point when that happens.

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace threadtest {

// The calling thread's id, as the system knows it.
inline pid_t currentThreadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

// True while the thread sleeps in a futex wait (a mutex or condition variable).
inline bool sleepsOnALock(pid_t thread) {
    std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return file >> number && number == SYS_futex;
}

// Polls until the thread sleeps on a lock or done() holds (the call it makes has returned, say);
// false when the deadline passes first.
template <class Done>
bool waitUntilBlockedOrDone(pid_t thread, Done done, std::chrono::steady_clock::duration deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!done() && !sleepsOnALock(thread)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace threadtest
