#pragma once

namespace KV_COMMON {

// Calibration constants of one bulb: KV = C·t − E/t².
struct KVTubeConstants {
    double C = 1.0; // mm²/s²
    double E = 0.0; // mm²·s
};

} // namespace KV_COMMON
