#include "appcore/dialogs/ResumeTrayPicker.h"

#include "appcore/instruments/ViscometerInstrument.h"

namespace APPCORE {

void ResumeTrayPicker::updateTrays() {
    for (int tray = 0; tray < m_trayCount; ++tray) {
        ViscometerInstrument* instrument = nullptr;
        int ownTray = 0;
        const bool enabled =
            instrumentTray(tray, instrument, ownTray) && instrument->trayAvailableToResume(ownTray);
        m_trayBoxes[static_cast<std::size_t>(tray)]->EnableWindow(enabled);
    }
}

} // namespace APPCORE
