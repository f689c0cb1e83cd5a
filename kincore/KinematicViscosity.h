#pragma once

// The kinematic viscosity of a capillary measurement, in cSt: KV = C·t − E/t², t the mean efflux
// time in seconds, C (cSt/s) and E (cSt·s²) the constants of the bulb used.

namespace KV_COMMON {

constexpr double KinematicViscosity(double c, double e, double seconds) {
    return c * seconds - e / (seconds * seconds);
}

} // namespace KV_COMMON
