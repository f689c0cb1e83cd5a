/*
 * Ties a column of form controls to at most one instrument. Attach leaves the previous instrument,
 * enables or greys the controls and registers the column as a status client. Status changes and
 * tray texts are not drawn where they arrive but posted to the view together with the column's
 * position.
 */
#include "legacygui/views/CInstrStatusPaneBase.h"

#include "legacy/driver/C_Viscometer.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"
#include "uictrls/HVXLED.h"

namespace ui = platform::ui;

namespace LX_41 {

// m_position and m_firstId must be declared before m_statics, whose initialiser calls Id(0). With
// firstId 9000, control 15 of position 1 has id 9115.
CInstrStatusPaneBase::CInstrStatusPaneBase(ui::CWnd& view, int position, int firstId, std::vector<int> statics,
                                           const std::vector<int>& values, std::vector<Lamp> lamps)
    : m_view(view), m_position(position), m_firstId(firstId), m_statics(view, Id(0), std::move(statics), values),
      m_lampColours(std::move(lamps)) {
    for (const Lamp& lamp : m_lampColours) {
        auto led = std::make_unique<HVXCMN::HVXLED>();
        led->SubclassDlgItem(Id(lamp.control), &view);
        m_lamps.push_back(std::move(led));
    }
}

CInstrStatusPaneBase::~CInstrStatusPaneBase() { Detach(); }

void CInstrStatusPaneBase::Detach() {
    if (m_driver)
        m_driver->RemoveStatusClient(this);
}

void CInstrStatusPaneBase::Attach(C_Viscometer* instrument) {
    // The instrument left behind must not call a column that follows another.
    Detach();
    m_driver = instrument;
    const bool present = m_driver != nullptr;
    m_statics.Enable(present);
    for (auto& lamp : m_lamps)
        lamp->EnableWindow(present);
    if (ui::CWnd* title = m_view.GetDlgItem(Id(kTitle)))
        title->EnableWindow(present);
    if (!present) {
        const ui::COLORREF grey = ui::GetSysColor(ui::COLOR_GRAYTEXT);
        // Both colours are grey, so a lamp looks the same whatever state the last SetLamp left it
        // in.
        for (auto& lamp : m_lamps)
            lamp->setColor(grey, grey);
        return;
    }
    // This only posts, so RefreshStatus runs when the view handles the message and not inside
    // Attach.
    statusChanged(); // the first refresh
    m_driver->AddStatusClient(this);
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        m_lamps[i]->setColor(m_lampColours[i].lit, m_lampColours[i].unlit);
    UpdateTitles();
}

void CInstrStatusPaneBase::SetLamp(std::size_t lamp, bool lit) { m_lamps[lamp]->setLED(lit); }

// ShowTrayStatusText reads the text back, so both have to map the tray through TraySlot.
void CInstrStatusPaneBase::SetTrayStatusText(int tray, std::wstring text) {
    m_trayTexts.Store(m_view, kShowTrayText, m_position, TraySlot(tray), std::move(text));
}

void CInstrStatusPaneBase::ShowTrayStatusText(int tray) {
    m_view.SetDlgItemText(Id(TrayTextControl(tray)), m_trayTexts.Text(TraySlot(tray)));
}

// A control that is no lamp of this column gives false, just like an unlit lamp.
bool CInstrStatusPaneBase::lampOn(int control) const {
    for (std::size_t i = 0; i < m_lamps.size(); ++i)
        if (m_lampColours[i].control == control)
            return m_lamps[i]->isLit();
    return false;
}

void CInstrStatusPaneBase::statusChanged() { m_view.PostMessage(kRefreshStatus, ui::WPARAM(m_position)); }

} // namespace LX_41
