#pragma once

// What the MiniLX's tray status bar and machine status window read alike from a driver: the tube's
// sensor count, whether the bath is calibrated at the reported target and the sensors are trained,
// the tube state as a text, and the temperatures as the instrument's unit shows them. Any thread;
// each takes the driver's locks it needs.

#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace MINI_LX {

class C_Viscometer;
struct InstrumentStatus;

// The tube has a bottom and a middle sensor only: a single-bulb tube from firmware 2.19 on; before,
// a low-temperature or optical-sensor instrument.
ORVANTA_EXPORT bool HasTwoSensorTube(C_Viscometer& driver);
// The offset slot of the reported target temperature holds a calibration.
ORVANTA_EXPORT bool IsTemperatureCalibrated(C_Viscometer& driver, double target);
// Every sensor of the tube has learned its level (bits 0 and 1, or 0 to 2, of the learned byte).
ORVANTA_EXPORT bool AreSensorsTrained(bool twoSensors, std::uint8_t learned);
// The tray is not running, or it is paused: the tube state is shown instead of the sample's progress.
ORVANTA_EXPORT bool IsTrayIdleOrPaused(C_Viscometer& driver);
// The driver's text of a tube state without its count placeholder ("Using Bulb 1 - (%d)" reads
// "Using Bulb 1"); texts without one stand whole.
ORVANTA_EXPORT std::wstring TubeStateDisplayText(unsigned code);
// The instrument's unit setting: true for Celsius.
ORVANTA_EXPORT bool ShowsCelsius(C_Viscometer& driver);
// The reported target: in Fahrenheit rounded to a tenth first, as the instrument sets it.
ORVANTA_EXPORT std::wstring TargetTemperatureText(double celsius, bool celsiusUnits);

} // namespace MINI_LX
