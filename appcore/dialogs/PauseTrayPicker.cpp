/*
 * Sets the pause controls tray by tray: availability enables them, and a pending pause decides
 * which choice is checked.
 */
#include "appcore/dialogs/PauseTrayPicker.h"

namespace ui = platform::ui;

namespace APPCORE {

void PauseTrayPicker::updateTrays() {
    for (int tray = 0; tray < m_trayCount; ++tray) {
        const auto index = static_cast<std::size_t>(tray);
        ITrayAvailability* a = availability(tray);
        const bool enabled = a && a->availableToPause();
        for (const auto* row : {&m_trayBoxes, &m_nowButtons, &m_afterButtons})
            (*row)[index]->EnableWindow(enabled);
        m_nowButtons[index]->ShowWindow(ui::SW_SHOW);
        m_afterButtons[index]->ShowWindow(ui::SW_SHOW);
        // Without an availability object the tray's controls are disabled and no choice is checked
        // here.
        if (!a)
            continue;
        if (a->pausePending()) {
            m_trayBoxes[index]->SetCheck(ui::BST_CHECKED);
            m_afterButtons[index]->SetCheck(ui::BST_CHECKED);
        } else {
            // The tray's own box keeps its state here.
            m_nowButtons[index]->SetCheck(ui::BST_CHECKED);
        }
    }
}

} // namespace APPCORE
