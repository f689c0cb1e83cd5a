#pragma once

#include <cstdint>

namespace KV_COMMON {

// One determination as the instrument reports it.
struct KVTestResult {
    double effluxTime = 0.0; // seconds
    std::uint8_t bulb = 0;   // bulb that was timed; 0 when none
};

} // namespace KV_COMMON
