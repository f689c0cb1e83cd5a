#pragma once

// How long a test gives a window to show what it reads from an instrument.

#include <chrono>

namespace platform::ui::test {

// The windows look at their instruments again on timers of a second or less, a few ticks late on a
// loaded machine. A test that waits for a window within a span of an instrument's virtual time, which
// runs thousands of times faster than real time while the instrument idles, fails only once this much
// real time has passed as well.
inline constexpr std::chrono::seconds kWindowRefreshDeadline{30};

} // namespace platform::ui::test
