/*
 * Enables each tray's box only if it has an availability object that reports it resumable.
 */
#include "appcore/dialogs/ResumeTrayPicker.h"

namespace APPCORE {

void ResumeTrayPicker::updateTrays() {
    for (int tray = 0; tray < m_trayCount; ++tray) {
        ITrayAvailability* a = availability(tray);
        m_trayBoxes[static_cast<std::size_t>(tray)]->EnableWindow(a && a->availableToResume());
    }
}

} // namespace APPCORE
