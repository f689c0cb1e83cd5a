/*
 * Catches Delete in the settings list and sends it to the parent window; other keys get the list's
 * usual handling.
 */
#include "appcore/dialogs/CInstrLoadListCtrl.h"

namespace ui = platform::ui;

void CInstrLoadListCtrl::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    if (key == ui::VK_DELETE) {
        if (ui::CWnd* dialog = GetParent())
            dialog->SendMessage(ui::WM_KEYDOWN, key, ui::LPARAM((repeat & 0xFFFF) | ((flags & 0xFFFF) << 16)));
        return;
    }
    CListCtrl::OnKeyDown(key, repeat, flags);
}
