/*
 * Holds one replaceable clock under a mutex and falls back to the steady clock while none is
 * installed; a caller shares ownership of the clock it got, even after another is installed.
 */
#include "utilities/ProcessClock.h"

#include "utilities/SteadyClock.h"

#include <mutex>

namespace HVXCMN {

namespace {

std::mutex g_processClockMutex;
std::shared_ptr<IClock> g_processClock; // null: the steady clock

} // namespace

std::shared_ptr<IClock> processClock() {
    std::lock_guard lock(g_processClockMutex);
    return g_processClock ? g_processClock : SteadyClock::instance();
}

void setProcessClock(std::shared_ptr<IClock> clock) {
    std::lock_guard lock(g_processClockMutex);
    g_processClock = std::move(clock);
}

} // namespace HVXCMN
