#pragma once

// A row of tabs (the pages are other windows). Sends TCN_SELCHANGE when the user picks a tab.

#include "platform/ui/CWnd.h"

namespace platform::ui {

class ORVANTA_EXPORT CTabCtrl : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    int InsertItem(int index, std::wstring_view text);
    bool DeleteItem(int index);
    bool DeleteAllItems();
    int GetItemCount() const;
    std::wstring GetItemText(int index) const;
    bool SetItemText(int index, std::wstring_view text);
    int GetCurSel() const;
    int SetCurSel(int index); // the previous selection; no notification

protected:
    void OnAttach() override;
    void OnDetach() override;

private:
    QMetaObject::Connection m_changed;
    int m_quiet = 0;
};

} // namespace platform::ui
