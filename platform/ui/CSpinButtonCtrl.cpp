#include "platform/ui/CSpinButtonCtrl.h"

#include "platform/ui/ControlWidgets.h"
#include "platform/ui/DialogTemplate.h"

#include <QLineEdit>
#include <QString>

#include <algorithm>

namespace platform::ui {

bool CSpinButtonCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::Spin, style | WS_CHILD, {}, rect, parent, id);
}

void CSpinButtonCtrl::OnAttach() {
    if (auto* spin = dynamic_cast<SpinWidget*>(widget()))
        spin->setStepHandler([this](int delta) { Step(delta); });
}

void CSpinButtonCtrl::SetRange32(int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    SetPos(m_position);
}

void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    lower = m_lower;
    upper = m_upper;
}

int CSpinButtonCtrl::SetPos(int position) {
    const int previous = m_position;
    m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if (m_buddy && (m_style & UDS_SETBUDDYINT))
        m_buddy->SetWindowText(std::to_wstring(m_position));
    return previous;
}

int CSpinButtonCtrl::GetPos() const {
    if (m_buddy && (m_style & UDS_SETBUDDYINT)) {
        bool ok = false;
        const int value = QString::fromStdWString(m_buddy->GetWindowText()).trimmed().toInt(&ok);
        if (ok)
            return std::clamp(value, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    }
    return m_position;
}

CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
    CWnd* previous = m_buddy;
    m_buddy = buddy;
    // A number typed into the field counts as the arrows' steps do (GetPos reads it, held to the
    // range), so a field kept read-only for the arrows alone takes typing too.
    if (buddy && (m_style & UDS_SETBUDDYINT)) {
        if (auto* edit = qobject_cast<QLineEdit*>(buddy->widget()))
            edit->setReadOnly(false);
    }
    return previous;
}

void CSpinButtonCtrl::Step(int delta) {
    m_position = GetPos();
    NMUPDOWN change;
    change.iPos = m_position;
    change.iDelta = delta;
    if (NotifyParent(change.hdr, UDN_DELTAPOS) != 0)
        return; // the parent refused the step
    // The up arrow moves toward the upper bound, whichever way round the range is.
    SetPos(m_position + (m_lower <= m_upper ? change.iDelta : -change.iDelta));
}

} // namespace platform::ui
