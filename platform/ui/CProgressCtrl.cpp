/*
 * Maps the progress calls onto the QProgressBar behind the window. While there is none, setting a
 * range or position does nothing and positions read 0.
 */
#include "platform/ui/CProgressCtrl.h"

#include "platform/ui/DialogTemplate.h"

#include <QProgressBar>

#include <algorithm>
#include <utility>

namespace platform::ui {

bool CProgressCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::Progress, style | WS_CHILD, {}, rect, parent, id);
}

void CProgressCtrl::SetRange32(int lower, int upper) {
    if (auto* bar = qobject_cast<QProgressBar*>(widget()))
        bar->setRange(lower, upper);
}

int CProgressCtrl::SetPos(int position) {
    auto* bar = qobject_cast<QProgressBar*>(widget());
    if (!bar)
        return 0;
    const int previous = bar->value();
    // QProgressBar ignores a value outside its range, so it is clamped: with 0 to 100, a position
    // of 120 fills the bar.
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
    return previous;
}

int CProgressCtrl::GetPos() const {
    auto* bar = qobject_cast<QProgressBar*>(widget());
    return bar ? bar->value() : 0;
}

int CProgressCtrl::OffsetPos(int delta) {
    return SetPos(GetPos() + delta);
}

int CProgressCtrl::SetStep(int step) {
    return std::exchange(m_step, step);
}

int CProgressCtrl::StepIt() {
    auto* bar = qobject_cast<QProgressBar*>(widget());
    if (!bar)
        return 0;
    const int previous = bar->value();
    int next = previous + m_step;
    // With a range of 0 to 100 and the default step of 10, 95 goes to 105 and wraps to 0 + 5 = 5;
    // exactly 100 does not wrap.
    if (next > bar->maximum()) // wraps as Windows does
        next = bar->minimum() + (next - bar->maximum());
    bar->setValue(next);
    return previous;
}

} // namespace platform::ui
