/*
 * Maps button styles to Qt widgets and carries clicks and check states between the two. OnAttach
 * connects the widget's click signal, which drives both the unchecking of a radio group and the
 * message to the parent; OnDetach cuts that link. The other methods look the widget up afresh and
 * do nothing, or report unchecked, when it is not of a fitting kind.
 */
#include "platform/ui/CButton.h"

#include "platform/ui/CDC.h"
#include "platform/ui/DialogTemplate.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QRadioButton>

namespace platform::ui {

namespace {

// Styles without a case of their own, BS_OWNERDRAW among them, become a plain button.
ControlKind kindOf(DWORD style) {
    switch (style & BS_TYPEMASK) {
    case BS_AUTOCHECKBOX:
        return ControlKind::CheckBox;
    case BS_AUTORADIOBUTTON:
        return ControlKind::RadioButton;
    case BS_GROUPBOX:
        return ControlKind::GroupBox;
    default:
        return ControlKind::Button;
    }
}

// A widget without a CWnd counts as having no style bits, so it can't start a group.
DWORD styleOf(QWidget* widget) {
    CWnd* wnd = CWnd::FromWidget(widget);
    return wnd ? wnd->GetStyle() : 0;
}

// Windows groups controls from one with WS_GROUP up to the next one with it.
void uncheckOthersOfGroup(QWidget* self) {
    QWidget* parent = self->parentWidget();
    if (!parent)
        return;
    // The order of the parent's children decides who belongs to which group, so creating controls
    // in another order changes the groups.
    std::vector<QWidget*> siblings;
    for (QObject* child : parent->children()) {
        if (child->isWidgetType() && CWnd::FromWidget(static_cast<QWidget*>(child)))
            siblings.push_back(static_cast<QWidget*>(child));
    }
    auto at = std::find(siblings.begin(), siblings.end(), self);
    if (at == siblings.end())
        return;
    std::size_t index = std::size_t(at - siblings.begin());
    std::size_t start = index;
    // With siblings A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, start goes from 2 down to 0
    // and end stays at 3, so A and B are unchecked and D is left alone.
    while (start > 0 && !(styleOf(siblings[start]) & WS_GROUP))
        --start;
    std::size_t end = index + 1;
    while (end < siblings.size() && !(styleOf(siblings[end]) & WS_GROUP))
        ++end;
    for (std::size_t i = start; i < end; ++i) {
        if (i != index) {
            if (auto* radio = qobject_cast<QRadioButton*>(siblings[i]))
                radio->setChecked(false);
        }
    }
}

} // namespace

bool CButton::Create(std::wstring_view text, DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(kindOf(style), style | WS_CHILD, text, rect, parent, id);
}

void CButton::OnAttach() {
    auto* button = qobject_cast<QAbstractButton*>(widget());
    if (!button)
        return;
    // The clicked signal does not fire for setChecked, so SetCheck sends the parent nothing. The
    // others are unchecked before the parent is told, so its handler already sees the group's new
    // state.
    m_clicked = QObject::connect(button, &QAbstractButton::clicked, button, [this, button] {
        if (qobject_cast<QRadioButton*>(button))
            uncheckOthersOfGroup(button);
        NotifyParent(BN_CLICKED);
    });
}

void CButton::OnDetach() {
    QObject::disconnect(m_clicked);
}

int CButton::GetCheck() const {
    // The partial state has to be tested first, because Qt's isChecked is also true for a partly
    // checked box.
    if (auto* box = qobject_cast<QCheckBox*>(widget()))
        return box->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
               : box->isChecked()                        ? BST_CHECKED
                                                         : BST_UNCHECKED;
    auto* button = qobject_cast<QAbstractButton*>(widget());
    return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void CButton::SetCheck(int check) {
    if (auto* box = qobject_cast<QCheckBox*>(widget())) {
        if (check == BST_INDETERMINATE) {
            box->setTristate(true);
            box->setCheckState(Qt::PartiallyChecked);
            return;
        }
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget())) {
        // For buttons other than check boxes, BST_INDETERMINATE ends up here and counts as
        // checked.
        if (button->isCheckable())
            button->setChecked(check != BST_UNCHECKED);
    }
}

void CButton::Click() {
    auto* button = qobject_cast<QAbstractButton*>(widget());
    // Qt's click emits clicked, so this takes the same path through the OnAttach handler as the
    // user's click.
    if (button && button->isEnabled())
        button->click();
}

void CButton::DrawItem(DRAWITEMSTRUCT* item) {
    if (!item || !item->hDC)
        return;
    item->hDC->FillSolidRect(item->rcItem, GetSysColor(COLOR_BTNFACE));
    // A copy, so that drawing through the pointer leaves the caller's rcItem as it was.
    CRect rect = item->rcItem;
    item->hDC->DrawEdge(&rect, (item->itemState & ODS_SELECTED) ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    item->hDC->SetBkMode(TRANSPARENT);
    item->hDC->DrawText(GetWindowText(), &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

} // namespace platform::ui
