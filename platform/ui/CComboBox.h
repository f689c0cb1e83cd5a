#pragma once

// A combo box: editable (CBS_DROPDOWN) or a drop-down list (CBS_DROPDOWNLIST), sorted without regard to
// case (CBS_SORT). Sends CBN_SELCHANGE when the user changes the selection (not for SetCurSel) and
// CBN_EDITCHANGE when the user edits the text; CBN_DROPDOWN before its list shows and CBN_CLOSEUP after
// it closes (a derived class overrides OnDropDown / OnCloseUp to handle them itself). While its list is
// dropped the box keeps the focus and its OnKeyDown sees the keys first.

#include "platform/ui/CWnd.h"

namespace platform::ui {

constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;

class ORVANTA_EXPORT CComboBox : public CWnd {
public:
    ~CComboBox() override;
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    int AddString(std::wstring_view text);               // index where it went
    int InsertString(int index, std::wstring_view text); // -1 appends
    int DeleteString(int index);                         // remaining count, CB_ERR for a bad index
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;    // CB_ERR when nothing is selected
    int SetCurSel(int index); // -1 clears; CB_ERR for a bad index
    void ShowDropDown(bool show = true);
    bool GetDroppedState() const;
    int GetLBText(int index, std::wstring& text) const;
    std::wstring GetLBText(int index) const;
    int GetLBTextLen(int index) const;
    // Searches after start (-1: from the first) and wraps; prefix without regard to case.
    int FindString(int start, std::wstring_view prefix) const;
    int FindStringExact(int start, std::wstring_view text) const;
    int SelectString(int start, std::wstring_view prefix);
    int SetItemData(int index, UINT_PTR data);
    UINT_PTR GetItemData(int index) const;
    bool LimitText(int maxChars);

    void SetWindowText(std::wstring_view text) override;
    std::wstring GetWindowText() const override;
    QWidget* inputWidget() const override;

protected:
    void OnAttach() override;
    void OnDetach() override;
    virtual void OnDropDown();
    virtual void OnCloseUp();

private:
    std::vector<QMetaObject::Connection> m_connections;
    int m_quiet = 0;
};

} // namespace platform::ui
