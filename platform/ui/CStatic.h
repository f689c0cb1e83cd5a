#pragma once

// Static text, or an icon (SS_ICON). GetWindowText gives the text as set, mnemonic markers included.

#include "platform/ui/CWnd.h"

#include <QPixmap>

namespace platform::ui {

class ORVANTA_EXPORT CStatic : public CWnd {
public:
    bool Create(std::wstring_view text, DWORD style, const CRect& rect, CWnd* parent, int id = IDC_STATIC);
    void SetWindowText(std::wstring_view text) override;
    std::wstring GetWindowText() const override;
    void SetIcon(const QPixmap& icon);
};

} // namespace platform::ui
