#pragma once

// Push button, check box, radio button, group box, or owner-drawn button (BS_OWNERDRAW: the suite's
// class draws it in DrawItem). Clicks reach the parent as BN_CLICKED, that is as the button's command.
// Radio buttons are grouped as in Windows: from one with WS_GROUP to the next; clicking one unchecks
// the others of its group.

#include "platform/ui/CWnd.h"

namespace platform::ui {

class CDC;

constexpr UINT ODT_BUTTON = 4;
constexpr UINT ODA_DRAWENTIRE = 1;
constexpr UINT ODS_SELECTED = 0x1;
constexpr UINT ODS_GRAYED = 0x2;
constexpr UINT ODS_DISABLED = 0x4;
constexpr UINT ODS_CHECKED = 0x8;
constexpr UINT ODS_FOCUS = 0x10;

struct DRAWITEMSTRUCT {
    UINT CtlType = ODT_BUTTON;
    UINT CtlID = 0;
    UINT itemID = 0;
    UINT itemAction = ODA_DRAWENTIRE;
    UINT itemState = 0;
    CWnd* hwndItem = nullptr;
    CDC* hDC = nullptr;
    CRect rcItem;
};

class ORVANTA_EXPORT CButton : public CWnd {
public:
    bool Create(std::wstring_view text, DWORD style, const CRect& rect, CWnd* parent, int id);

    int GetCheck() const;
    void SetCheck(int check);
    // Simulates a click: the button's state changes as a click would change it and the parent gets
    // BN_CLICKED. Does nothing when the button is disabled.
    void Click();

    // Owner-drawn buttons: draws the button; the default fills it with the button colour.
    virtual void DrawItem(DRAWITEMSTRUCT* item);

protected:
    void OnAttach() override;
    void OnDetach() override;

private:
    QMetaObject::Connection m_clicked;
};

} // namespace platform::ui
