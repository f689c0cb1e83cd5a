/*
 * Keeps an enabled flag per tab beside the Qt tab bar and moves the selection by keyboard across
 * enabled tabs only where a search finds one. InitializeTabs sizes the flags, so it has to run
 * after the tabs are inserted and before EnableTab has any effect. Key handling picks a target
 * with the two searches and passes it to SelectTab, which lets the parent veto the change.
 */
#include "kincoregui/controls/DisableTabCtrl.h"

#include "platform/ui/Keyboard.h"

#include <QTabBar>

namespace KV_COMMONGUI {

using namespace platform::ui;

DisableTabCtrl::DisableTabCtrl() = default;
DisableTabCtrl::~DisableTabCtrl() = default;

void DisableTabCtrl::OnAttach() {
    CTabCtrl::OnAttach();
    // Disabled tabs draw greyed and take no click; the keys are this class's own.
    if (auto* tabs = qobject_cast<QTabBar*>(widget()))
        tabs->setFocusPolicy(Qt::StrongFocus);
}

void DisableTabCtrl::InitializeTabs() {
    // Discards earlier EnableTab results, so a caller that rebuilds the tabs must disable them
    // again.
    m_tabEnabled.assign(std::size_t(GetItemCount()), true);
    if (auto* tabs = qobject_cast<QTabBar*>(widget()))
        for (int i = 0; i < tabs->count(); ++i)
            tabs->setTabEnabled(i, true);
    if (!IsTabEnabled(0)) {
        const int first = FindNextEnabledTab(-1, false);
        if (first >= 0)
            SelectTab(first);
    }
}

void DisableTabCtrl::EnableTab(int index, bool enable) {
    if (index < 0 || index >= int(m_tabEnabled.size()))
        return;
    m_tabEnabled[std::size_t(index)] = enable;
    if (auto* tabs = qobject_cast<QTabBar*>(widget())) {
        // QTabBar moves its own selection off a tab it disables; the selection stays ours.
        const int selected = GetCurSel();
        // Signals stay off while the bar jumps away and is set back, so listeners see no selection
        // change.
        const QSignalBlocker quiet(tabs);
        tabs->setTabEnabled(index, enable);
        if (tabs->currentIndex() != selected && selected >= 0)
            tabs->setCurrentIndex(selected);
    }
}

bool DisableTabCtrl::IsTabEnabled(int index) const {
    // The flags can lag behind the tab count: a tab inserted after InitializeTabs counts as
    // disabled until the next call.
    return index >= 0 && index < int(m_tabEnabled.size()) && index < GetItemCount() &&
           m_tabEnabled[std::size_t(index)];
}

int DisableTabCtrl::FindNextEnabledTab(int from, bool wrap) const {
    const int count = GetItemCount();
    // With three tabs, tab 0 disabled and from = 2, wrapping turns 3 into 0, skips it and returns
    // 1. The step limit ends the search when from is -1 and no tab is enabled.
    for (int i = from + 1, steps = 0; steps < count + 1; ++i, ++steps) {
        if (i >= count) {
            if (!wrap)
                return -1;
            i = 0;
        }
        if (i == from)
            return -1;
        if (IsTabEnabled(i))
            return i;
    }
    return -1;
}

int DisableTabCtrl::FindPreviousEnabledTab(int from, bool wrap) const {
    const int count = GetItemCount();
    for (int i = from - 1, steps = 0; steps < count + 1; --i, ++steps) {
        if (i < 0) {
            if (!wrap)
                return -1;
            i = count - 1;
        }
        if (i == from)
            return -1;
        if (IsTabEnabled(i))
            return i;
    }
    return -1;
}

bool DisableTabCtrl::SelectTab(int index) {
    // Only the range is checked here; whether the tab is enabled is left to the caller.
    if (index < 0 || index >= GetItemCount())
        return false;
    NMHDR changing;
    // Sent before SetCurSel, so the parent still reads the old tab from GetCurSel while it
    // decides.
    if (NotifyParent(changing, TCN_SELCHANGING_CODE) < 0)
        return false;
    SetCurSel(index);
    NMHDR changed;
    NotifyParent(changed, TCN_SELCHANGE);
    return true;
}

bool DisableTabCtrl::HandleCtrlNavigation(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0)
        return false;
    const UINT key = UINT(msg.wParam);
    if (key != VK_TAB && key != VK_PRIOR && key != VK_NEXT)
        return false;
    const int selected = GetCurSel();
    const int target = key == VK_PRIOR ? FindPreviousEnabledTab(selected, true) : FindNextEnabledTab(selected, true);
    if (target >= 0)
        SelectTab(target);
    // Consumed even when no other tab is enabled or the parent refused.
    return true;
}

bool DisableTabCtrl::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_KEYDOWN && GetKeyState(VK_CONTROL) >= 0) {
        const int selected = GetCurSel();
        int target = -1;
        switch (UINT(msg.wParam)) {
        case VK_LEFT:
            target = FindPreviousEnabledTab(selected, false);
            break;
        case VK_RIGHT:
            target = FindNextEnabledTab(selected, false);
            break;
        case VK_HOME:
            target = IsTabEnabled(0) ? 0 : FindNextEnabledTab(0, false);
            break;
        case VK_END: {
            const int last = GetItemCount() - 1;
            target = IsTabEnabled(last) ? last : FindPreviousEnabledTab(last, false);
            if (target < 0 && last >= 0)
                target = 0;
            break;
        }
        default:
            return CTabCtrl::PreTranslateMessage(msg);
        }
        // Skipping the current tab spares the parent a pair of notifications when nothing moves,
        // such as Home on tab 0.
        if (target >= 0 && target != selected)
            SelectTab(target);
        // Left or Right at the end of the row is consumed too, so the base control never acts on
        // these keys itself.
        return true;
    }
    return CTabCtrl::PreTranslateMessage(msg);
}

} // namespace KV_COMMONGUI
