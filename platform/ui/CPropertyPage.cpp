/*
 * Ties a dialog to the sheet that shows it as a page: the modified flag lives here, and the sheet
 * turns it into the state of Apply.
 */
#include "platform/ui/CPropertyPage.h"

#include "platform/ui/CPropertySheet.h"

namespace platform::ui {

CPropertyPage::CPropertyPage(UINT templateId) : CDialog(templateId) {
    onMessage(WM_IDLEUPDATECMDUI, [this](WPARAM, LPARAM) -> LRESULT {
        UpdateDialogControls(this, false);
        return 0;
    });
}

// Clears the flag without telling the sheet, whose OnApplyNow refreshes Apply once after the last
// page.
bool CPropertyPage::OnApply() {
    OnOK();
    m_modified = false;
    return true;
}

void CPropertyPage::SetModified(bool changed) {
    m_modified = changed;
    if (m_sheet)
        m_sheet->SendMessage(WM_COMMAND, MAKEWPARAM(0, 0x7FFF), 0); // refresh of Apply, see CPropertySheet
}

} // namespace platform::ui

namespace platform::ui {

DialogTemplate CPropertyPage::loadTemplate() const {
    return m_templateModule ? DialogTemplate::load(*m_templateModule, m_nIDTemplate) : DialogTemplate::load(m_nIDTemplate);
}

} // namespace platform::ui
