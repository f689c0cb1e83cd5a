#pragma once

// Firmware versions at which the TLX60 protocol changes. Each is compared with the version of the
// instrument's signature by a strict "greater than".

namespace TLX60 {

// Above it, DrainTube, PullSample and ThermalSoak end with the "Use Default Params" byte.
constexpr double kDefaultParamsByteFirmware = 1.05;
// Above it, the status record has 84 bytes instead of 80.
constexpr double kStatusRecord109Firmware = 1.08;

} // namespace TLX60
