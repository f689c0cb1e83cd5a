#pragma once

#include "platform/system/Export.h"
#include "platform/ui/CTabCtrl.h"

#include <vector>

namespace KV_COMMONGUI {

// The tab control's notification before its selection changes; a negative answer of the parent
// keeps the current tab.
inline constexpr int TCN_SELCHANGING_CODE = -552;

// A tab control whose tabs can be disabled: a disabled tab is greyed and cannot be reached with the
// mouse or with the keyboard (Left, Right, Home, End; and through the owner's HandleCtrlNavigation
// Ctrl+Tab and Ctrl+PageDown to the next enabled tab, Ctrl+PageUp to the previous, both wrapping).
class ORVANTA_EXPORT DisableTabCtrl : public platform::ui::CTabCtrl {
public:
    DisableTabCtrl();
    ~DisableTabCtrl() override;

    // Every tab enabled; call after the tabs are inserted.
    void InitializeTabs();
    void EnableTab(int index, bool enable);
    bool IsTabEnabled(int index) const;

    // The first enabled tab after (before) from, or -1; with wrap the search goes round once. from
    // itself is never the answer.
    int FindNextEnabledTab(int from, bool wrap) const;
    int FindPreviousEnabledTab(int from, bool wrap) const;
    // Selects the tab as a click would: TCN_SELCHANGING to the parent (a negative answer refuses),
    // then the selection and TCN_SELCHANGE.
    bool SelectTab(int index);
    // For the owner's pre-translation: Ctrl+Tab, Ctrl+PageUp and Ctrl+PageDown; true when consumed.
    bool HandleCtrlNavigation(const platform::ui::MSG& msg);

    bool PreTranslateMessage(platform::ui::MSG& msg) override;

protected:
    void OnAttach() override;

private:
    std::vector<bool> m_tabEnabled;
};

} // namespace KV_COMMONGUI
