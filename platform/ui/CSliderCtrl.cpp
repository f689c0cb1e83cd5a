/*
 * Turns the user's moves of a QSlider into scroll messages for the parent, and keeps moves made by
 * the program silent. OnAttach connects the slider's signals: the action is noted first, the value
 * change that follows reports it through Notify, and releasing the handle closes a drag. SetRange
 * and SetPos raise m_setting around their calls so that the value handler ignores them. Range,
 * position and step sizes live in the widget and read as 0 without one, while the tick marks are
 * kept here and handed over as a whole list.
 */
#include "platform/ui/CSliderCtrl.h"

#include "platform/ui/ControlWidgets.h"
#include "platform/ui/DialogTemplate.h"

#include <algorithm>
#include <utility>

namespace platform::ui {

namespace {

// Steps that add to the value get the DOWN codes and steps that subtract get the UP codes, as with
// a scroll bar, where down means a greater position.
UINT CodeOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        return TB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub:
        return TB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return TB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return TB_PAGEUP;
    case QAbstractSlider::SliderToMinimum:
        return TB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return TB_BOTTOM;
    default:
        return TB_THUMBTRACK;
    }
}

} // namespace

bool CSliderCtrl::Create(DWORD style, const CRect& rect, CWnd* parent, int id) {
    return CreateControl(ControlKind::Slider, style | WS_CHILD, {}, rect, parent, id);
}

void CSliderCtrl::OnAttach() {
    // Attaching again without this would leave the old handlers connected, and the parent could
    // hear of one move twice.
    for (QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    m_connections.clear();
    auto* slider = qobject_cast<QSlider*>(widget());
    if (!slider)
        return;
    // An action is announced before it moves the value: the parent hears of it once the position
    // holds the new value.
    m_connections.push_back(QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [this](int action) {
        // SliderMove is a drag. It leaves no code behind, so the value handler reports it as
        // TB_THUMBTRACK.
        if (action != QAbstractSlider::SliderNoAction && action != QAbstractSlider::SliderMove)
            m_pendingCode = int(CodeOf(action));
    }));
    m_connections.push_back(QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [this](int) {
        if (m_setting)
            return;
        // Taken and cleared before the parent is told, so one code serves one change. The empty
        // mark is -1 because the scroll codes start at 0.
        const int pending = std::exchange(m_pendingCode, -1);
        if (pending >= 0) {
            // An arrow key that moves the value from 5 to 6 sends TB_LINEDOWN and then
            // TB_ENDTRACK, both with position 6.
            Notify(UINT(pending));
            Notify(TB_ENDTRACK);
        } else {
            Notify(TB_THUMBTRACK);
        }
    }));
    // A drag has sent TB_THUMBTRACK for each change so far; letting go adds the final position and
    // the end of tracking.
    m_connections.push_back(QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [this] {
        Notify(TB_THUMBPOSITION);
        Notify(TB_ENDTRACK);
    }));
}

void CSliderCtrl::Notify(UINT code) {
    CWnd* parent = GetParent();
    if (!parent)
        return;
    const UINT message = (m_style & TBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    // MAKEWPARAM keeps 16 bits of the position, so with a range that is negative or goes beyond
    // 65535 the parent has to read GetPos for the exact value.
    parent->SendMessage(message, MAKEWPARAM(code, UINT(GetPos())), LPARAM(GetSafeHwnd()));
}

void CSliderCtrl::SetRange(int minimum, int maximum, bool) {
    if (auto* slider = qobject_cast<QSlider*>(widget())) {
        // A range that excludes the present value makes QSlider move it and emit valueChanged,
        // which must not reach the parent as a user's move.
        m_setting = true;
        slider->setRange(minimum, maximum);
        m_setting = false;
    }
}

// A minimum above the maximum takes the maximum along: 0 to 10 with a new minimum of 20 becomes 20
// to 20.
void CSliderCtrl::SetRangeMin(int minimum, bool redraw) { SetRange(minimum, std::max(minimum, GetRangeMax()), redraw); }

// The mirror case: 0 to 10 with a new maximum of -5 becomes -5 to -5.
void CSliderCtrl::SetRangeMax(int maximum, bool redraw) { SetRange(std::min(maximum, GetRangeMin()), maximum, redraw); }

int CSliderCtrl::GetRangeMin() const {
    auto* slider = qobject_cast<QSlider*>(widget());
    return slider ? slider->minimum() : 0;
}

int CSliderCtrl::GetRangeMax() const {
    auto* slider = qobject_cast<QSlider*>(widget());
    return slider ? slider->maximum() : 0;
}

void CSliderCtrl::SetPos(int position) {
    if (auto* slider = qobject_cast<QSlider*>(widget())) {
        m_setting = true;
        slider->setValue(position); // QSlider holds it to the range
        m_setting = false;
    }
}

int CSliderCtrl::GetPos() const {
    auto* slider = qobject_cast<QSlider*>(widget());
    return slider ? slider->value() : 0;
}

int CSliderCtrl::SetLineSize(int size) {
    auto* slider = qobject_cast<QSlider*>(widget());
    if (!slider)
        return 0;
    const int previous = slider->singleStep();
    slider->setSingleStep(size);
    return previous;
}

int CSliderCtrl::SetPageSize(int size) {
    auto* slider = qobject_cast<QSlider*>(widget());
    if (!slider)
        return 0;
    const int previous = slider->pageStep();
    slider->setPageStep(size);
    return previous;
}

int CSliderCtrl::GetLineSize() const {
    auto* slider = qobject_cast<QSlider*>(widget());
    return slider ? slider->singleStep() : 0;
}

int CSliderCtrl::GetPageSize() const {
    auto* slider = qobject_cast<QSlider*>(widget());
    return slider ? slider->pageStep() : 0;
}

// Both ends of the range are allowed. The check applies when a mark is added; a later SetRange
// leaves the stored marks alone. Without a slider the range reads 0 to 0, so only position 0 is
// accepted.
bool CSliderCtrl::SetTic(int position) {
    if (position < GetRangeMin() || position > GetRangeMax())
        return false;
    m_tics.push_back(position);
    if (auto* slider = dynamic_cast<SliderWidget*>(widget()))
        slider->setTicks(m_tics);
    return true;
}

void CSliderCtrl::ClearTics(bool) {
    m_tics.clear();
    if (auto* slider = dynamic_cast<SliderWidget*>(widget()))
        slider->setTicks(m_tics);
}

} // namespace platform::ui
