/*
 * Keeps one process-wide callback in an atomic and passes finished washes to it.
 */
#include "tlx60/actions/TubeWashEnd.h"

#include <atomic>

namespace TLX60 {

namespace {

std::atomic<TubeWashedListener>& washListener() {
    static std::atomic<TubeWashedListener> current{nullptr};
    return current;
}

} // namespace

void setTubeWashedListener(TubeWashedListener given) {
    washListener().store(given);
}

void tellTubeWashed(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tube) {
    // Loaded once, so a listener cleared after the test cannot make the call go through null.
    if (const TubeWashedListener told = washListener().load())
        told(instrument, tube);
}

} // namespace TLX60
