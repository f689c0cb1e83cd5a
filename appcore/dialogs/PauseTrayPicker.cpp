#include "appcore/dialogs/PauseTrayPicker.h"

#include "appcore/instruments/ViscometerInstrument.h"

namespace ui = platform::ui;

namespace APPCORE {

void PauseTrayPicker::updateTrays() {
    for (int tray = 0; tray < m_trayCount; ++tray) {
        const auto index = static_cast<std::size_t>(tray);
        ViscometerInstrument* instrument = nullptr;
        int ownTray = 0;
        const bool known = instrumentTray(tray, instrument, ownTray);
        const bool enabled = known && instrument->trayAvailableToPause(ownTray);
        for (const auto* row : {&m_trayBoxes, &m_nowButtons, &m_afterButtons})
            (*row)[index]->EnableWindow(enabled);
        m_nowButtons[index]->ShowWindow(ui::SW_SHOW);
        m_afterButtons[index]->ShowWindow(ui::SW_SHOW);
        if (!known)
            continue;
        if (instrument->getTubeFlag(ownTray)) {
            m_trayBoxes[index]->SetCheck(ui::BST_CHECKED);
            m_afterButtons[index]->SetCheck(ui::BST_CHECKED);
        } else {
            m_nowButtons[index]->SetCheck(ui::BST_CHECKED);
        }
    }
}

} // namespace APPCORE
