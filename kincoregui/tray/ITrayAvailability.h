#pragma once

// Whether a tray of the tray manager may now be run, paused, resumed or aborted: asked by the
// manager's buttons, its "Select Trays" dialogs and the group's tray status bar. The core's dialogs
// ask the same questions, so the tray pages answer them through the core's interface.

#include "appcore/dialogs/TrayAvailability.h"

namespace KV_COMMONGUI {

using ITrayAvailability = APPCORE::ITrayAvailability;

} // namespace KV_COMMONGUI
