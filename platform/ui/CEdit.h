#pragma once

// An edit control: one line (QLineEdit) or several (ES_MULTILINE, QPlainTextEdit, lines separated by
// "\r\n" in its text as in Windows, each break counting as two characters against the length
// limit). ES_NUMBER takes digits only, ES_UPPERCASE / ES_LOWERCASE convert what is typed,
// ES_READONLY, ES_PASSWORD; a length limit. Sends EN_CHANGE when its text changes, EN_SETFOCUS and
// EN_KILLFOCUS when it gains and loses the focus.
// The suite's edit classes override OnChar / OnKeyDown and pass the (possibly replaced) character on
// with CEdit::OnChar; a character below 32 other than backspace is refused.

#include "platform/ui/CWnd.h"

namespace platform::ui {

class ORVANTA_EXPORT CEdit : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    void SetWindowText(std::wstring_view text) override;
    std::wstring GetWindowText() const override;

    void LimitText(int maxChars = 0); // 0: no limit
    void SetLimitText(int maxChars) { LimitText(maxChars); }
    int GetLimitText() const;
    bool SetReadOnly(bool readOnly = true);
    void GetSel(int& start, int& end) const;
    void SetSel(int start, int end, bool noScroll = false); // (0, -1) selects all, (-1, x) none
    void ReplaceSel(std::wstring_view text, bool canUndo = false);
    int GetLineCount() const;
    bool GetModify() const;
    void SetModify(bool modified = true);
    void Clear();

protected:
    void OnAttach() override;
    void OnDetach() override;
    void OnSetFocus(CWnd* previous) override;
    void OnKillFocus(CWnd* next) override;

private:
    bool multiline() const;
    QMetaObject::Connection m_changed;
    QMetaObject::Connection m_menu;
    int m_limit = 0;
};

} // namespace platform::ui
