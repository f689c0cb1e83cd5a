#pragma once

// The names of a group's trays, as its tray tabs and the "Select Trays" dialog both show them: a
// tray is named by its instrument (ViscometerInstrument::getTrayName), or by its number in the group
// from 1 when that is empty. Where two trays of a group would read alike (two TLX62 instruments each with a
// "Left Tube"), every tray's name is preceded by its instrument's name (as the error monitor bar names
// it), or, where the names do not tell the instruments apart, by its place in the group counted from
// 1 in the order of the trays, so that the user can tell which instrument a tray belongs to. The
// stored tube names stay as they are. GUI thread.

#include "platform/system/Export.h"

#include <string>
#include <vector>

class ViscometerGroup;

namespace APPCORE {

// One name per group tray 0 .. trayCount - 1; empty for a tray without an instrument.
ORVANTA_EXPORT std::vector<std::wstring> trayTitles(ViscometerGroup& group, int trayCount);

// The same for programs that reach the core only through its entry points (the main program).
constexpr const char kGroupTrayTitlesExport[] = "GroupTrayTitles";
using GroupTrayTitlesFunction = void(ViscometerGroup& group, int trayCount, std::vector<std::wstring>* titles);

} // namespace APPCORE

extern "C" ORVANTA_EXPORT void GroupTrayTitles(ViscometerGroup& group, int trayCount, std::vector<std::wstring>* titles);
