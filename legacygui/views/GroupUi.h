#pragma once

// What the group window's views share: the module's resources (other modules use the same numbers),
// the instrument of a group tray, and the texts the status window and the tray status bar show alike.
// GUI thread.

#include "legacygui/ModuleResources.h"

#include <cstdint>
#include <string>

class ViscometerGroup;

namespace LX_41 {

class CTrayViscometer;

// The TLX-41 that serves the group tray; null for an empty tray or one out of range.
CTrayViscometer* InstrumentOfTray(ViscometerGroup& group, int tray);

// A bath temperature as the status windows show it: "%.2f C", or converted to "%.2f F".
std::wstring StatusTemperatureText(double celsius, bool celsiusUnits);

// The instrument's name, or its model when it has none.
std::wstring InstrumentTitle(CTrayViscometer& instrument);

// The tray's name, or its fallback (the 1-based side) when it has none.
std::wstring TrayTitle(CTrayViscometer& instrument, int side);

} // namespace LX_41
