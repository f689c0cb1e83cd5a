#include "legacygui/controls/DropCriteriaControls.h"

#include "appcore/dialogs/CNumEdit.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CSpinButtonCtrl.h"

#include <string>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

double DifferenceOrDefault(const std::wstring& text, double fallback) {
    double value = 0;
    if (!platform::numbers::fromUserText(text, value) || value < 0.01 || value > 100)
        return fallback;
    return value;
}

} // namespace

DropCriteriaControls::DropCriteriaControls(ui::CWnd& dialog, Layout layout) : m_dialog(dialog), m_layout(layout) {}

DropCriteriaControls::~DropCriteriaControls() = default;

void DropCriteriaControls::Attach() {
    auto spin = [this](int id, int buddy, int lower, int upper) {
        if (auto* control = m_dialog.GetDlgItemAs<ui::CSpinButtonCtrl>(id)) {
            control->SetBuddy(m_dialog.GetDlgItem(buddy));
            control->SetRange(lower, upper);
        }
    };
    spin(kMaximumSpin, kMaximum, 1, DropCriteria::kMaxDeterminations);
    spin(kRequiredSpin, kRequired, 1, DropCriteria::kMaxRequired);
    m_percent = std::make_unique<CNumEdit>(2, 2, -0.01, 100.0);
    m_percent->SubclassDlgItem(kPercent, &m_dialog);
    m_absolute = std::make_unique<CNumEdit>(2, 2, -0.01, 100.0);
    m_absolute->SubclassDlgItem(kAbsolute, &m_dialog);
}

int DropCriteriaControls::Position(int spin) const {
    auto* control = m_dialog.GetDlgItemAs<ui::CSpinButtonCtrl>(spin);
    return control ? control->GetPos() : 0;
}

void DropCriteriaControls::SetPosition(int spin, int position) {
    if (auto* control = m_dialog.GetDlgItemAs<ui::CSpinButtonCtrl>(spin))
        control->SetPos(position);
}

void DropCriteriaControls::Show(const DropCriteria& drop) {
    m_showing = true;
    SetPosition(kMaximumSpin, drop.maxDeterminations);
    SetPosition(kRequiredSpin, drop.requiredDeterminations);
    m_dialog.SetDlgItemText(kPercent, platform::numbers::toUserText(L"%.2f", drop.maxPercentDifference));
    m_dialog.SetDlgItemText(kAbsolute, platform::numbers::toUserText(L"%.2f", drop.maxAbsoluteDifference));
    m_dialog.CheckDlgButton(kUsePercent, drop.usePercent != 0);
    m_dialog.CheckDlgButton(kUseAbsolute, drop.useAbsolute != 0);
    m_dialog.CheckDlgButton(kUseGreater, drop.useGreater != 0);
    const int radio = drop.mode == DropCriteria::kAlwaysMaximum ? kAlwaysMaximum
                      : drop.mode == DropCriteria::kAny         ? kAny
                                                                : kSuccessive;
    m_dialog.CheckRadioButton(kAlwaysMaximum, kAny, radio);
    m_showing = false;
    UpdateEnabling();
}

DropCriteria DropCriteriaControls::Read() const {
    DropCriteria drop;
    drop.requiredDeterminations = Position(kRequiredSpin);
    drop.maxDeterminations = drop.requiredDeterminations >= 2 ? Position(kMaximumSpin) : drop.requiredDeterminations;
    drop.maxPercentDifference = DifferenceOrDefault(m_dialog.GetDlgItemText(kPercent), kDefaultPercent);
    drop.maxAbsoluteDifference = DifferenceOrDefault(m_dialog.GetDlgItemText(kAbsolute), kDefaultAbsolute);
    drop.mode = m_dialog.IsDlgButtonChecked(kAlwaysMaximum) ? DropCriteria::kAlwaysMaximum
                : m_dialog.IsDlgButtonChecked(kSuccessive)  ? DropCriteria::kSuccessive
                                                            : DropCriteria::kAny;
    drop.usePercent = m_dialog.IsDlgButtonChecked(kUsePercent) ? 1 : 0;
    drop.useAbsolute = m_dialog.IsDlgButtonChecked(kUseAbsolute) ? 1 : 0;
    drop.useGreater = m_dialog.IsDlgButtonChecked(kUseGreater) ? 1 : 0;
    return drop;
}

void DropCriteriaControls::SetAllowed(bool allowed) {
    m_allowed = allowed;
    UpdateEnabling();
}

void DropCriteriaControls::UpdateEnabling() {
    const bool criteria = Position(kRequiredSpin) >= 2;
    const bool percent = m_dialog.IsDlgButtonChecked(kUsePercent) != 0;
    const bool absolute = m_dialog.IsDlgButtonChecked(kUseAbsolute) != 0;
    auto enable = [this](int id, bool on) {
        if (ui::CWnd* control = m_dialog.GetDlgItem(id))
            control->EnableWindow(on && m_allowed);
    };
    for (int id : {kRequired, kRequiredSpin, kRequiredLabel})
        enable(id, true);
    for (int id : {kAlwaysMaximum, kSuccessive, kAny})
        enable(id, criteria || !m_layout.modesNeedComparison);
    for (int id : {kUsePercent, kUseAbsolute, kMaximum, kMaximumSpin, kMaximumLabel})
        enable(id, criteria);
    enable(kUseGreater, criteria && percent && absolute);
    enable(kPercent, criteria && percent);
    enable(m_layout.percentLabel, criteria && percent);
    enable(kAbsolute, criteria && absolute);
    enable(m_layout.absoluteLabel, criteria && absolute);
}

void DropCriteriaControls::OnRequiredChanged() {
    if (m_showing)
        return;
    const int required = Position(kRequiredSpin);
    if (Position(kMaximumSpin) < required)
        SetPosition(kMaximumSpin, required);
    UpdateEnabling();
}

void DropCriteriaControls::OnMaximumChanged() {
    if (m_showing)
        return;
    const int maximum = Position(kMaximumSpin);
    if (maximum < Position(kRequiredSpin))
        SetPosition(kRequiredSpin, maximum);
    UpdateEnabling();
    if (Position(kRequiredSpin) <= 1)
        if (ui::CWnd* edit = m_dialog.GetDlgItem(kRequired))
            edit->SetFocus();
}

void DropCriteriaControls::OnCriterionClicked(int clicked) {
    // One of the two limits is always on.
    const int other = clicked == kUsePercent ? kUseAbsolute : kUsePercent;
    if (!m_dialog.IsDlgButtonChecked(kUsePercent) && !m_dialog.IsDlgButtonChecked(kUseAbsolute))
        m_dialog.CheckDlgButton(other, true);
    UpdateEnabling();
}

} // namespace LX_41
