/*
 * Enables the box of each tray whose instrument reports that it can be aborted, and disables the
 * others.
 */
#include "appcore/dialogs/AbortTrayPicker.h"

#include "appcore/instruments/ViscometerInstrument.h"

namespace APPCORE {

void AbortTrayPicker::updateTrays() {
    for (int tray = 0; tray < m_trayCount; ++tray) {
        ViscometerInstrument* instrument = nullptr;
        int ownTray = 0;
        // The order matters: instrument starts as null and is used only after instrumentTray
        // succeeds.
        const bool enabled =
            instrumentTray(tray, instrument, ownTray) && instrument->trayAvailableToAbort(ownTray);
        m_trayBoxes[static_cast<std::size_t>(tray)]->EnableWindow(enabled);
    }
}

} // namespace APPCORE
