#include "viscocommon/SampleListControl.h"

#include "platform/ui/Keyboard.h"

#include <QTreeWidget>
#include <QWidget>

#include <algorithm>

namespace HVXCMN {

namespace ui = platform::ui;

std::vector<int> SampleListControl::selectedRows() const {
    std::vector<int> rows;
    for (int row = GetNextItem(-1, ui::LVNI_SELECTED); row >= 0; row = GetNextItem(row, ui::LVNI_SELECTED))
        rows.push_back(row);
    return rows;
}

void SampleListControl::selectRow(int row) {
    for (int i = 0; i < GetItemCount(); ++i)
        SetItemState(i, i == row ? ui::LVIS_SELECTED | ui::LVIS_FOCUSED : 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    if (row >= 0 && row < GetItemCount()) {
        m_focusRow = row;
        EnsureVisible(row, false);
    }
    Invalidate();
}

void SampleListControl::configureRows(const std::function<void()>& walk) {
    struct Walk {
        bool& flag;
        explicit Walk(bool& f) : flag(f) { flag = true; }
        ~Walk() { flag = false; }
    };
    {
        Walk configuring(m_configuring);
        walk();
    }
    if (m_focusRow < GetItemCount())
        SetItemState(m_focusRow, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
}

void SampleListControl::endRowEdit(int row) {
    // An editor that closes while the window is inactive (a slow desktop giving the focus back late)
    // would leave the window's focus to no widget, and the keys typed on to the frame: the list keeps
    // it, as it does in an active window.
    if (auto* tree = qobject_cast<QTreeWidget*>(widget())) {
        QWidget* top = tree->window();
        if (!top->isActiveWindow() && top->focusWidget() && tree->isAncestorOf(top->focusWidget()))
            tree->setFocus();
    }
    selectRow(row);
    if (m_editDirection != 0)
        m_nextEdit = std::clamp(row + m_editDirection, 0, std::max(GetItemCount() - 1, 0));
}

void SampleListControl::focusAfterDialog() {
    auto* tree = qobject_cast<QTreeWidget*>(widget());
    if (!tree || !tree->isVisible() || IsEditingLabel())
        return;
    // The dialog opened from the identifier's editor, whose window focus went with it when the
    // editor was deleted: the window would give the focus to its first control, not the list.
    QWidget* top = tree->window();
    if (!top->isActiveWindow())
        top->activateWindow();
    tree->setFocus(Qt::OtherFocusReason);
}

ui::CPoint SampleListControl::rowMenuPoint(int row) {
    EnsureVisible(row, false);
    ui::CPoint at;
    GetItemPosition(row, &at);
    ClientToScreen(&at);
    return at;
}

void SampleListControl::OnKillFocus(ui::CWnd* next) {
    for (int row = GetNextItem(-1, ui::LVNI_FOCUSED); row >= 0; row = GetNextItem(row, ui::LVNI_FOCUSED)) {
        m_focusRow = row;
        if (!m_configuring)
            SetItemState(row, 0, ui::LVIS_FOCUSED);
    }
    m_focusAway = true;
    ListControl::OnKillFocus(next);
}

void SampleListControl::OnSetFocus(ui::CWnd* previous) {
    m_focusAway = false;
    restoreFocusRow();
    ListControl::OnSetFocus(previous);
}

void SampleListControl::restoreFocusRow() {
    // A row that took the focus state meanwhile was chosen by the user: a click reaches the list
    // before the focus does when it activates the window. Giving the remembered row back then would
    // add it to the selection and make it the row the keys act on.
    if (!m_configuring && GetNextItem(-1, ui::LVNI_FOCUSED) < 0 && m_focusRow < GetItemCount())
        SetItemState(m_focusRow, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
}

bool SampleListControl::editorKey(ui::UINT key) {
    if (key != ui::VK_TAB && key != ui::VK_DOWN && key != ui::VK_UP)
        return false;
    m_editDirection = key == ui::VK_UP ? -1 : 1;
    m_nextEdit = -1;
    EndEditLabelNow(false);
    m_editDirection = 0;
    // The next row's editor opens before the next key is read: what is typed on goes into it.
    if (m_nextEdit >= 0 && m_nextEdit < GetItemCount() && !IsEditingLabel()) {
        selectRow(m_nextEdit);
        OpenNextEditor(m_nextEdit);
    }
    return true;
}

bool SampleListControl::PreTranslateMessage(ui::MSG& msg) {
    if (IsEditingLabel()) {
        if (msg.message == ui::WM_RBUTTONDOWN)
            return true;
        if (msg.message == ui::WM_KEYDOWN && editorKey(ui::UINT(msg.wParam)))
            return true;
        return ListControl::PreTranslateMessage(msg);
    }
    // Keys typed on after a menu or the editor closed can come before the window is active again
    // (a slow desktop hands the focus back late): they act from the remembered row, as once the focus
    // is back, not from no row at all.
    if (m_focusAway && msg.message == ui::WM_KEYDOWN)
        restoreFocusRow();
    if (msg.message != ui::WM_KEYDOWN || ui::GetKeyState(ui::VK_SHIFT) < 0 || ui::GetKeyState(ui::VK_MENU) < 0)
        return ListControl::PreTranslateMessage(msg);
    if (OnRowKey(ui::UINT(msg.wParam), ui::GetKeyState(ui::VK_CONTROL) < 0))
        return true;
    return ListControl::PreTranslateMessage(msg);
}

} // namespace HVXCMN
