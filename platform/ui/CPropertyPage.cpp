#include "platform/ui/CPropertyPage.h"

#include "platform/ui/CPropertySheet.h"

namespace platform::ui {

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
