/*
 * Wraps a QTabBar and tells the parent when its current tab changes. Qt raises the same signal for
 * changes made by code, so the methods that insert, remove or select tabs raise m_quiet around the
 * Qt call, and the handler connected in OnAttach stays silent while it is above zero. This works
 * because the signal arrives before the Qt call returns.
 */
#include "platform/ui/CTabCtrl.h"

#include "platform/ui/DialogTemplate.h"

#include <QTabBar>

namespace platform::ui {

bool CTabCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::Tab, style | WS_CHILD, {}, rect, parent, id);
}

void CTabCtrl::OnAttach() {
    if (auto* tabs = qobject_cast<QTabBar*>(widget())) {
        m_changed = QObject::connect(tabs, &QTabBar::currentChanged, tabs, [this] {
            if (m_quiet == 0) {
                NMHDR change;
                NotifyParent(change, TCN_SELCHANGE);
            }
        });
    }
}

// The handler captures this but is tied to the tab bar's lifetime, so it must be cut off here in
// case the bar outlives this object.
void CTabCtrl::OnDetach() {
    QObject::disconnect(m_changed);
}

int CTabCtrl::InsertItem(int index, std::wstring_view text) {
    auto* tabs = qobject_cast<QTabBar*>(widget());
    if (!tabs)
        return -1;
    // The first tab put into an empty bar becomes current and raises currentChanged, which must
    // not look like a user's pick.
    ++m_quiet;
    // Qt appends the tab when the index is out of range, so the returned position can differ from
    // the one asked for.
    const int at = tabs->insertTab(index, QString::fromWCharArray(text.data(), qsizetype(text.size())));
    --m_quiet;
    return at;
}

bool CTabCtrl::DeleteItem(int index) {
    auto* tabs = qobject_cast<QTabBar*>(widget());
    if (!tabs || index < 0 || index >= tabs->count())
        return false;
    // Removing the current tab makes Qt choose another one, which would otherwise be notified.
    ++m_quiet;
    tabs->removeTab(index);
    --m_quiet;
    return true;
}

bool CTabCtrl::DeleteAllItems() {
    auto* tabs = qobject_cast<QTabBar*>(widget());
    if (!tabs)
        return false;
    ++m_quiet;
    while (tabs->count() > 0)
        tabs->removeTab(0);
    --m_quiet;
    return true;
}

int CTabCtrl::GetItemCount() const {
    auto* tabs = qobject_cast<QTabBar*>(widget());
    return tabs ? tabs->count() : 0;
}

std::wstring CTabCtrl::GetItemText(int index) const {
    auto* tabs = qobject_cast<QTabBar*>(widget());
    return tabs ? tabs->tabText(index).toStdWString() : std::wstring();
}

bool CTabCtrl::SetItemText(int index, std::wstring_view text) {
    auto* tabs = qobject_cast<QTabBar*>(widget());
    if (!tabs || index < 0 || index >= tabs->count())
        return false;
    tabs->setTabText(index, QString::fromStdWString(std::wstring(text)));
    return true;
}

int CTabCtrl::GetCurSel() const {
    auto* tabs = qobject_cast<QTabBar*>(widget());
    return tabs ? tabs->currentIndex() : -1;
}

// A bad index leaves the selection as it is and gives -1. With tab 0 current, SetCurSel(2) on
// three tabs returns 0.
int CTabCtrl::SetCurSel(int index) {
    auto* tabs = qobject_cast<QTabBar*>(widget());
    if (!tabs || index < 0 || index >= tabs->count())
        return -1;
    const int previous = tabs->currentIndex();
    ++m_quiet;
    tabs->setCurrentIndex(index);
    --m_quiet;
    return previous;
}

} // namespace platform::ui
