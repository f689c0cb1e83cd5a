#pragma once

// Scheduling priority of the calling thread, in the steps below normal that the suite's threads
// ask for (below normal, lowest). On Linux a thread's nice value is its own, so one thread can step
// down without touching the others.

#include "platform/system/Export.h"

namespace platform::threads {

enum class Priority { BelowNormal = 1, Lowest = 2 };

// Raises the calling thread's nice value by two per step; a failure leaves it as it is.
ORVANTA_EXPORT void lowerCurrentThreadPriority(Priority priority);

} // namespace platform::threads
