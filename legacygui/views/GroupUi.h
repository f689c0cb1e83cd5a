#pragma once

// What the group window's views share: the module's resources (other modules use the same numbers),
// the instrument of a group tray, and the texts the status window and the tray status bar show alike.
// GUI thread.

#include "legacygui/ModuleResources.h"

#include <cstdint>
#include <string>

class ViscometerGroup;

namespace platform::ui {
class CView;
}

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

// A view of the group's frame coming to the front: the tray status bar goes with the tray view only,
// and the frame's status bar shows the view's key hints.
void ShowViewChrome(platform::ui::CView& view, bool trayStatusBar, unsigned hintString);

// The help topic of a view of the group window, when the group has help at all; answers the
// help command as handled.
long ShowGroupHelp(ViscometerGroup& group, const wchar_t* topic);

} // namespace LX_41
