/*
 * Adds to whatever nice value the calling thread has now, so repeated calls add up.
 */
#include "platform/system/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace platform::threads {

namespace {
constexpr int kNicePerStep = 2;
}

void lowerCurrentThreadPriority(Priority priority) {
    const auto thread = static_cast<id_t>(gettid());
    // -1 is a valid nice value, so only errno shows a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        setpriority(PRIO_PROCESS, thread, nice + kNicePerStep * static_cast<int>(priority));
}

} // namespace platform::threads
