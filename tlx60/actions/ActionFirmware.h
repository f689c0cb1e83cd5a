#pragma once

namespace TLX60 {

// Firmware versions (of the instrument's signature) from which the actions send more.

// Above it (1.15 itself excluded), the calibration and method tables depend on the bath offset and
// the tube, and are read back after changing them ("QCI", "QPM").
constexpr double kCalibrationInfoFirmware = 1.15;
// From it on (inclusive), the micro-board records can be read ("QBI").
constexpr double kMicroBoardInfoFirmware = 1.05;
// From it on (inclusive), the user's method names can be read ("QMN").
constexpr double kMethodNamesFirmware = 1.13;

} // namespace TLX60
