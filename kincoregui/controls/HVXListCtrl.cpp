#include "kincoregui/controls/HVXListCtrl.h"

namespace KV_COMMONGUI {

using namespace platform::ui;

HVXListCtrl::HVXListCtrl() = default;
HVXListCtrl::~HVXListCtrl() = default;

void HVXListCtrl::OnKillFocus(CWnd* next) {
    for (int row = GetNextItem(-1, LVNI_FOCUSED); row >= 0; row = GetNextItem(row, LVNI_FOCUSED)) {
        SetItemState(row, 0, LVIS_FOCUSED);
        m_focusedIndex = row;
    }
    FittedListControl::OnKillFocus(next);
}

void HVXListCtrl::OnSetFocus(CWnd* previous) {
    // Before any row lost the focus there is nothing to give back (never every row). A row that took
    // the focus state meanwhile was clicked (a click that activates the window comes before the
    // focus): the arrow keys move on from that row, not from the remembered one.
    if (m_focusedIndex >= 0 && m_focusedIndex < GetItemCount() && GetNextItem(-1, LVNI_FOCUSED) < 0)
        SetItemState(m_focusedIndex, LVIS_FOCUSED, LVIS_FOCUSED);
    FittedListControl::OnSetFocus(previous);
}

} // namespace KV_COMMONGUI
