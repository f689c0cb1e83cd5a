#include "platform/ui/CSpinButtonCtrl.h"

#include "platform/ui/ControlWidgets.h"
#include "platform/ui/DialogTemplate.h"

#include <QLineEdit>
#include <QString>

#include <algorithm>

namespace platform::ui {

namespace {

int clampToRange(int value, const SpinWidget::State& state) {
    return std::clamp(value, std::min(state.lower, state.upper), std::max(state.lower, state.upper));
}

} // namespace

bool CSpinButtonCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::Spin, style | WS_CHILD, {}, rect, parent, id);
}

SpinWidget* CSpinButtonCtrl::spinWidget() const { return dynamic_cast<SpinWidget*>(widget()); }

void CSpinButtonCtrl::OnAttach() {
    if (SpinWidget* spin = spinWidget())
        spin->setStepHandler([this](int delta) { Step(delta); });
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    SpinWidget* spin = spinWidget();
    if (!spin)
        return;
    spin->state().lower = lower;
    spin->state().upper = upper;
    SetPos(spin->state().position);
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    SpinWidget* spin = spinWidget();
    lower = spin ? spin->state().lower : 0;
    upper = spin ? spin->state().upper : 0;
}

int CSpinButtonCtrl::SetPos(int position) {
    SpinWidget* spin = spinWidget();
    if (!spin)
        return 0;
    SpinWidget::State& state = spin->state();
    const int previous = state.position;
    state.position = clampToRange(position, state);
    if (CWnd* buddy = GetBuddy(); buddy && (m_style & UDS_SETBUDDYINT))
        buddy->SetWindowText(std::to_wstring(state.position));
    return previous;
}

int CSpinButtonCtrl::GetPos() const {
    SpinWidget* spin = spinWidget();
    if (!spin)
        return 0;
    const SpinWidget::State& state = spin->state();
    if (CWnd* buddy = GetBuddy(); buddy && (m_style & UDS_SETBUDDYINT)) {
        bool ok = false;
        const int value = QString::fromStdWString(buddy->GetWindowText()).trimmed().toInt(&ok);
        if (ok)
            return clampToRange(value, state);
    }
    return state.position;
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
    SpinWidget* spin = spinWidget();
    return spin ? CWnd::FromWidget(spin->state().buddy) : nullptr;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    SpinWidget* spin = spinWidget();
    if (!spin)
        return nullptr;
    CWnd* previous = GetBuddy();
    // The buddy is its window: whichever class holds that window later is the one written and read.
    spin->state().buddy = buddy ? buddy->widget() : nullptr;
    // A number typed into the field counts as the arrows' steps do (GetPos reads it, held to the
    // range), so a field kept read-only for the arrows alone takes typing too.
    if (buddy && (m_style & UDS_SETBUDDYINT)) {
        if (auto* edit = qobject_cast<QLineEdit*>(buddy->widget()))
            edit->setReadOnly(false);
    }
    return previous;
}

void CSpinButtonCtrl::Step(int delta) {
    SpinWidget* spin = spinWidget();
    if (!spin)
        return;
    spin->state().position = GetPos();
    NMUPDOWN change;
    change.iPos = spin->state().position;
    change.iDelta = delta;
    if (NotifyParent(change.hdr, UDN_DELTAPOS) != 0)
        return; // the parent refused the step
    // The up arrow moves toward the upper bound, whichever way round the range is.
    const SpinWidget::State& state = spin->state();
    SetPos(state.position + (state.lower <= state.upper ? change.iDelta : -change.iDelta));
}

} // namespace platform::ui
