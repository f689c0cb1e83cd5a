#pragma once

// A list box, single selection or several (LBS_MULTIPLESEL, LBS_EXTENDEDSEL), sorted without regard to
// case (LBS_SORT). Sends LBN_SELCHANGE when the user changes the selection and LBN_DBLCLK.

#include "platform/ui/CWnd.h"

#include <vector>

namespace platform::ui {

class ORVANTA_EXPORT CListBox : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    int AddString(std::wstring_view text);
    int InsertString(int index, std::wstring_view text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetText(int index, std::wstring& text) const;
    std::wstring GetText(int index) const;
    int GetTextLen(int index) const;
    int FindString(int start, std::wstring_view prefix) const;
    int FindStringExact(int start, std::wstring_view text) const;
    int SelectString(int start, std::wstring_view prefix);
    int SetItemData(int index, UINT_PTR data);
    UINT_PTR GetItemData(int index) const;
    int GetSel(int index) const;
    int SetSel(int index, bool select = true); // -1: every item
    int GetSelCount() const;
    std::vector<int> GetSelItems() const;

protected:
    void OnAttach() override;
    void OnDetach() override;

private:
    std::vector<QMetaObject::Connection> m_connections;
    int m_quiet = 0;
};

} // namespace platform::ui
