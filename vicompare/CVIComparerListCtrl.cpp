#include "vicompare/CVIComparerListCtrl.h"

namespace VICOMPARE {

namespace ui = platform::ui;

void CVIComparerListCtrl::OnKillFocus(ui::CWnd* next) {
    const int row = GetNextItem(-1, ui::LVNI_FOCUSED);
    if (row >= 0) {
        m_focusedRow = row;
        SetItemState(row, 0, ui::LVIS_FOCUSED);
    }
    FittedListControl::OnKillFocus(next);
}

void CVIComparerListCtrl::OnSetFocus(ui::CWnd* previous) {
    if (GetNextItem(-1, ui::LVNI_FOCUSED) < 0 && m_focusedRow >= 0 && m_focusedRow < GetItemCount())
        SetItemState(m_focusedRow, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
    FittedListControl::OnSetFocus(previous);
}

} // namespace VICOMPARE
