#pragma once

namespace KV_COMMON {

// One calibration run of a reference liquid.
struct KVTubeConstantsData {
    double effluxTime = 0.0;     // seconds
    double knownViscosity = 0.0; // mm²/s
};

} // namespace KV_COMMON
