/*
 * Moves run-agreement settings between a record and a dialog's controls and keeps those controls
 * consistent while the user edits. Attach comes first, since it sets the spin ranges and
 * subclasses the limit edits. Show turns a record into Values for ShowValues to write, and Read
 * builds a record from what ReadValues finds. The settings themselves live in the dialog's
 * controls; the object keeps only the layout, its edits and two flags. Change handlers first
 * correct the counts or boxes, then call UpdateEnabling, which derives every enabled state anew.
 */
#include "legacygui/controls/DropCriteriaControls.h"

#include "appcore/dialogs/CNumEdit.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CSpinButtonCtrl.h"

#include <string>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

// Both bounds are accepted, so 0.01 and 100 stand while 0.005 or unreadable text gives the
// fallback. The edit's text is not corrected.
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
    // A spin missing from the dialog is passed over, and Position then reads it as 0.
    auto spin = [this](int id, int buddy, int lower, int upper) {
        if (auto* control = m_dialog.GetDlgItemAs<ui::CSpinButtonCtrl>(id)) {
            control->SetBuddy(m_dialog.GetDlgItem(buddy));
            control->SetRange(lower, upper);
        }
    };
    spin(kMaximumSpin, kMaximum, 1, DropCriteria::kMaxDeterminations);
    spin(kRequiredSpin, m_layout.required, 1, DropCriteria::kMaxRequired);
    auto limit = [this](std::unique_ptr<CNumEdit>& edit, int id) {
        edit = std::make_unique<CNumEdit>(2, 2, -0.01, 100.0);
        edit->SubclassDlgItem(id, &m_dialog);
    };
    limit(m_percent, kPercent);
    limit(m_absolute, kAbsolute);
    if (m_layout.rsd.box)
        limit(m_rsd, m_layout.rsd.edit);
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
    Values values;
    values.usePercent = drop.usePercent != 0;
    values.useAbsolute = drop.useAbsolute != 0;
    values.useGreater = drop.useGreater != 0;
    values.mode = drop.mode;
    values.percent = drop.maxPercentDifference;
    values.absolute = drop.maxAbsoluteDifference;
    values.maximum = drop.maxDeterminations;
    values.required = drop.requiredDeterminations;
    ShowValues(values);
}

void DropCriteriaControls::ShowValues(const Values& values) {
    // Setting the spins can notify the owner, which forwards to the change handlers. The flag
    // makes them return early, so they don't adjust a new count against one still holding its old
    // value.
    m_showing = true;
    SetPosition(kMaximumSpin, values.maximum);
    SetPosition(kRequiredSpin, values.required);
    m_dialog.SetDlgItemText(kPercent, platform::numbers::toUserText(L"%.2f", values.percent));
    m_dialog.SetDlgItemText(kAbsolute, platform::numbers::toUserText(L"%.2f", values.absolute));
    m_dialog.CheckDlgButton(m_layout.usePercent, values.usePercent);
    m_dialog.CheckDlgButton(m_layout.useAbsolute, values.useAbsolute);
    if (m_layout.rsd.box) {
        m_dialog.SetDlgItemText(m_layout.rsd.edit, platform::numbers::toUserText(L"%.2f", values.rsd));
        m_dialog.CheckDlgButton(m_layout.rsd.box, values.useRsd);
    }
    m_dialog.CheckDlgButton(kUseGreater, values.useGreater);
    // A mode other than these two selects the successive button.
    const int radio = values.mode == DropCriteria::kAlwaysMaximum ? kAlwaysMaximum
                      : values.mode == DropCriteria::kAny         ? kAny
                                                                  : kSuccessive;
    m_dialog.CheckRadioButton(kAlwaysMaximum, kAny, radio);
    m_showing = false;
    // The handlers skipped this while the flag was set, so it runs once here with all controls
    // filled.
    UpdateEnabling();
}

// The relative standard deviation limit is not copied into the record; an owner whose layout has
// that box gets it from ReadValues.
DropCriteria DropCriteriaControls::Read() const {
    const Values values = ReadValues();
    DropCriteria drop;
    drop.requiredDeterminations = values.required;
    drop.maxDeterminations = values.maximum;
    drop.maxPercentDifference = values.percent;
    drop.maxAbsoluteDifference = values.absolute;
    drop.mode = values.mode;
    drop.usePercent = values.usePercent ? 1 : 0;
    drop.useAbsolute = values.useAbsolute ? 1 : 0;
    drop.useGreater = values.useGreater ? 1 : 0;
    return drop;
}

DropCriteriaControls::Values DropCriteriaControls::ReadValues() const {
    Values values;
    values.required = Position(kRequiredSpin);
    // With one determination the maximum spin is disabled and may show an older count: required 1
    // beside a maximum of 5 reads as 1 and 1.
    values.maximum = values.required >= 2 ? Position(kMaximumSpin) : values.required;
    values.percent = DifferenceOrDefault(m_dialog.GetDlgItemText(kPercent), kDefaultPercent);
    values.absolute = DifferenceOrDefault(m_dialog.GetDlgItemText(kAbsolute), kDefaultAbsolute);
    values.mode = m_dialog.IsDlgButtonChecked(kAlwaysMaximum) ? DropCriteria::kAlwaysMaximum
                  : m_dialog.IsDlgButtonChecked(kSuccessive)  ? DropCriteria::kSuccessive
                                                              : DropCriteria::kAny;
    values.usePercent = m_dialog.IsDlgButtonChecked(m_layout.usePercent) != 0;
    values.useAbsolute = m_dialog.IsDlgButtonChecked(m_layout.useAbsolute) != 0;
    values.useGreater = m_dialog.IsDlgButtonChecked(kUseGreater) != 0;
    if (m_layout.rsd.box) {
        values.useRsd = m_dialog.IsDlgButtonChecked(m_layout.rsd.box) != 0;
        values.rsd = DifferenceOrDefault(m_dialog.GetDlgItemText(m_layout.rsd.edit), m_layout.rsd.fallback);
    }
    return values;
}

// The flag is kept because later changes by the user run UpdateEnabling again, which must not
// re-enable controls that are not allowed.
void DropCriteriaControls::SetAllowed(bool allowed) {
    m_allowed = allowed;
    UpdateEnabling();
}

int DropCriteriaControls::CheckedCount() const {
    int count = 0;
    // An id of 0 means the layout has no such box, so it doesn't count.
    for (int box : {m_layout.usePercent, m_layout.useAbsolute, m_layout.rsd.box})
        if (box && m_dialog.IsDlgButtonChecked(box))
            ++count;
    return count;
}

// Must run after any change to the required count, a limit box or the permission. With fewer than
// two determinations there is nothing to compare, so the limits and the maximum go disabled while
// the required count stays usable.
void DropCriteriaControls::UpdateEnabling() {
    const bool criteria = Position(kRequiredSpin) >= 2;
    auto enable = [this](int id, bool on) {
        // Ids of 0, such as a label the layout doesn't name, are skipped, as are controls the
        // dialog lacks.
        if (ui::CWnd* control = id ? m_dialog.GetDlgItem(id) : nullptr)
            control->EnableWindow(on && m_allowed);
    };
    for (int id : {m_layout.required, kRequiredSpin, kRequiredLabel})
        enable(id, true);
    for (int id : {kAlwaysMaximum, kSuccessive, kAny})
        enable(id, criteria || !m_layout.modesNeedComparison);
    for (int id : {m_layout.usePercent, m_layout.useAbsolute, m_layout.rsd.box, kMaximum, kMaximumSpin, kMaximumLabel})
        enable(id, criteria);
    // Choosing the greater limit needs two to choose from.
    enable(kUseGreater, criteria && CheckedCount() >= 2);
    const Limit limits[] = {{m_layout.usePercent, kPercent, m_layout.percentLabel, 0},
                            {m_layout.useAbsolute, kAbsolute, m_layout.absoluteLabel, 0},
                            m_layout.rsd};
    for (const Limit& limit : limits) {
        if (!limit.box)
            continue;
        const bool on = m_dialog.IsDlgButtonChecked(limit.box) != 0;
        enable(limit.edit, criteria && on);
        // With labelsWithComparison set, a label stays enabled beside a disabled edit when its
        // limit is off.
        enable(limit.label, criteria && (on || m_layout.labelsWithComparison));
    }
}

void DropCriteriaControls::OnRequiredChanged() {
    if (m_showing)
        return;
    const int required = Position(kRequiredSpin);
    // The count the user just changed wins and the other follows: raising required to 4 with a
    // maximum of 3 moves the maximum to 4. OnMaximumChanged does the reverse.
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
    // A maximum of 1 has pulled the required count down to 1, and UpdateEnabling has just disabled
    // the maximum edit and its spin. Focus moves to the required edit so that it doesn't rest on a
    // disabled control.
    if (Position(kRequiredSpin) <= 1)
        if (ui::CWnd* edit = m_dialog.GetDlgItem(m_layout.required))
            edit->SetFocus();
}

void DropCriteriaControls::OnCriterionClicked(int clicked) {
    // One limit is always on: the percent one, or the absolute one when the percent one went off.
    if (CheckedCount() == 0)
        m_dialog.CheckDlgButton(clicked == m_layout.usePercent ? m_layout.useAbsolute : m_layout.usePercent, true);
    // Counted again because the step above may have switched a limit on. In a layout without
    // clearLoneGreater the box keeps its tick and is only disabled, so ReadValues still reports
    // it.
    if (m_layout.clearLoneGreater && CheckedCount() < 2)
        m_dialog.CheckDlgButton(kUseGreater, false);
    UpdateEnabling();
}

} // namespace LX_41
