/*
 * Ties the selection of the list to its current row and carries the focused row over a loss of
 * keyboard focus. Attaching hooks the Qt tree's current-row signal; OnKillFocus stores the row and
 * OnSetFocus puts it back.
 */
#include "vicompare/CVIComparerListCtrl.h"

#include <QItemSelectionModel>
#include <QTreeWidget>

namespace VICOMPARE {

namespace ui = platform::ui;

void CVIComparerListCtrl::OnAttach() {
    FittedListControl::OnAttach();
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree)
        return;
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, tree,
                     [this](const QModelIndex& current) {
                         if (current.isValid() && !GetItemState(current.row(), ui::LVIS_SELECTED))
                             SetItemState(current.row(), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
                     });
}

void CVIComparerListCtrl::OnKillFocus(ui::CWnd* next) {
    const int row = GetNextItem(-1, ui::LVNI_FOCUSED);
    if (row >= 0) {
        m_focusedRow = row;
        // With the mark cleared, OnSetFocus finds no focused row and takes m_focusedRow, which
        // rememberFocus may have changed meanwhile.
        SetItemState(row, 0, ui::LVIS_FOCUSED);
    }
    FittedListControl::OnKillFocus(next);
}

void CVIComparerListCtrl::OnSetFocus(ui::CWnd* previous) {
    // The list may have shrunk since the row was stored, hence the check against the present
    // count.
    if (GetNextItem(-1, ui::LVNI_FOCUSED) < 0 && m_focusedRow >= 0 && m_focusedRow < GetItemCount())
        SetItemState(m_focusedRow, ui::LVIS_FOCUSED, ui::LVIS_FOCUSED);
    FittedListControl::OnSetFocus(previous);
}

} // namespace VICOMPARE
