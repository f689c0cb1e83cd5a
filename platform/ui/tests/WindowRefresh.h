#pragma once

// How long a test gives a window to show what it reads from an instrument.

#include <chrono>

namespace platform::ui::test {

// The windows look at their instruments again on timers of a second or less, a few ticks late on a
// loaded machine. A test that waits for a window within a span of an instrument's virtual time, which
// runs thousands of times faster than real time while the instrument idles, may reach the span's end
// before the window has looked: the clock then stands still, and the window has this much real time
// to show what the instrument set within the span.
inline constexpr std::chrono::seconds kWindowRefreshDeadline{30};

// The last part of such a wait, the span over and the instrument's clock standing still: asks
// `shown`, running `step` between the looks (the GUI thread's events, a short pause), until it holds
// or kWindowRefreshDeadline of real time has passed. The clock must not move meanwhile: what the
// instrument sets after the span is late, however soon in real time.
template <class Shown, class Step> bool shownBeforeRefreshDeadline(Shown shown, Step step) {
    const auto deadline = std::chrono::steady_clock::now() + kWindowRefreshDeadline;
    while (!shown()) {
        if (std::chrono::steady_clock::now() > deadline)
            return shown();
        step();
    }
    return true;
}

} // namespace platform::ui::test
