#pragma once

// What the group window's views share: their own strings (resource module "LEGACYVIEWS", the same
// for every module that shows them), the instrument of a group tray, and the texts the status
// windows and the tray status bars show alike. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/ResourceModuleScope.h"

#include <array>
#include <cstdint>
#include <string>

class CChildFrame;
class ViscometerGroup;
class ViscometerInstrument;

namespace platform::ui {
class CView;
}

namespace LX_41 {

class C_Viscometer;
class CTrayViscometer;
struct InstrumentStatus;

inline constexpr const char kViewsModule[] = "LEGACYVIEWS";

// A text of the views' string table; empty when it has none of that number.
ORVANTA_EXPORT std::wstring ViewString(unsigned id);

// Makes a resource module (the views' own by default) the source of templates and strings for the
// scope's life.
class ORVANTA_EXPORT ViewResourceScope {
public:
    explicit ViewResourceScope(const char* module = kViewsModule);
    ViewResourceScope(const ViewResourceScope&) = delete;
    ViewResourceScope& operator=(const ViewResourceScope&) = delete;

private:
    platform::ui::ResourceModuleScope m_scope;
};

// The instrument that serves the group tray; null for an empty tray or one out of range.
ORVANTA_EXPORT ViscometerInstrument* GroupInstrument(ViscometerGroup& group, int tray);

// A view's part of its group window's close (not the program's): while a run of the group goes on,
// also one its user may not abort just now (its motors move), asks the view's question (string
// `question` of the views' table). False for Cancel, which keeps the window; OK aborts those runs
// as the end of the session does, storing the record of each.
ORVANTA_EXPORT bool MayCloseGroupWindow(ViscometerGroup& group, unsigned question);
// The same, when it is a legacy-protocol driver (every family these views serve).
ORVANTA_EXPORT C_Viscometer* DriverOfTray(ViscometerGroup& group, int tray);
// The same, when it is a TLX-41 with its trays.
ORVANTA_EXPORT CTrayViscometer* InstrumentOfTray(ViscometerGroup& group, int tray);

// A bath temperature as the status windows show it: "%.2f C", or converted to "%.2f F".
ORVANTA_EXPORT std::wstring StatusTemperatureText(double celsius, bool celsiusUnits);

// A bath's target and current temperature, in the display unit of the tube of the same side (a
// single-bath build shows its one bath in the first tube's unit).
ORVANTA_EXPORT std::array<std::wstring, 2> BathTemperatureTexts(C_Viscometer& instrument,
                                                                const InstrumentStatus& status, int side);

// Whether a side shows its tube's state rather than its tray's progress: the tray is idle or paused,
// or, where the family says so, waiting out its start delay (the driver's "Tray is delayed").
ORVANTA_EXPORT bool ShowsTubeState(C_Viscometer& instrument, int side, bool whileDelayed = false);

// What a side shows where it shows its tube's state: that state, or "Tube not washed" while the tube
// is left unwashed (UnwashedTubes.h) and no run of its tray goes on.
ORVANTA_EXPORT std::wstring IdleSideText(ViscometerInstrument& instrument, int side, const std::wstring& tubeState);

// The instrument's name, or its model when it has none.
ORVANTA_EXPORT std::wstring InstrumentTitle(ViscometerInstrument& instrument);

// The tray's name, or its fallback (the 1-based tray of the instrument) when it has none.
ORVANTA_EXPORT std::wstring TrayTitle(ViscometerInstrument& instrument, int side);

// A view of the group's frame coming to the front: the tray status bar goes with the tray view only,
// and the frame's status bar shows the view's key hints.
ORVANTA_EXPORT void ShowViewChrome(platform::ui::CView& view, bool trayStatusBar, const std::wstring& hint);

// A group window just opened grows until its tray manager and machine status window fit whole
// beside the tray status bar: the machine status window does not scroll.
ORVANTA_EXPORT void FitNewGroupWindow(CChildFrame* frame);

// The help topic of a view of the group window, when the group has help at all; answers the
// help command as handled.
ORVANTA_EXPORT long ShowGroupHelp(ViscometerGroup& group, const wchar_t* topic);

} // namespace LX_41
