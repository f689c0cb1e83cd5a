/*
 * Adapts the shared run-agreement controls to the MiniLX: a layout built from a dialog's ids
 * configures the base class, and two mirrored copies move a DropCriteria record to the controls
 * and back through the base's Values. A field added to the record has to go into both copies, or
 * reading the dialog returns that field's default. The edit handler adds only a caret placement to
 * what the base does.
 */
#include "minilxgui/config/CriteriaControls.h"

#include "platform/ui/CEdit.h"

namespace MINI_LX {

namespace {

LX_41::DropCriteriaControls::Layout LayoutOf(const CriteriaControls::Ids& ids) {
    LX_41::DropCriteriaControls::Layout layout;
    layout.percentLabel = ids.percentLabel;
    layout.absoluteLabel = ids.absoluteLabel;
    layout.modesNeedComparison = true;
    layout.required = ids.required;
    layout.usePercent = ids.usePercent;
    layout.useAbsolute = ids.useAbsolute;
    // The limit comes from a default-constructed record, so this default follows the record's own
    // if that changes.
    layout.rsd = {ids.useRsd, ids.rsd, ids.rsdLabel, DropCriteria{}.maxRsd};
    layout.labelsWithComparison = true;
    layout.clearLoneGreater = true;
    return layout;
}

} // namespace

// The dialog is kept by reference for OnMaximumEdited, so it must outlive this object.
CriteriaControls::CriteriaControls(platform::ui::CWnd& dialog, const Ids& ids)
    : DropCriteriaControls(dialog, LayoutOf(ids)), m_dialog(dialog), m_required(ids.required) {}

void CriteriaControls::ShowCriteria(const DropCriteria& drop) {
    Values values;
    values.usePercent = drop.usePercentDifference;
    values.useAbsolute = drop.useAbsoluteDifference;
    values.useRsd = drop.useRsd;
    values.useGreater = drop.useGreater;
    values.mode = drop.mode;
    values.percent = drop.maxPercentDifference;
    values.absolute = drop.maxAbsoluteDifference;
    values.rsd = drop.maxRsd;
    values.maximum = drop.maxDeterminations;
    values.required = drop.requiredDeterminations;
    ShowValues(values);
}

DropCriteria CriteriaControls::ReadCriteria() const {
    const Values values = ReadValues();
    DropCriteria drop;
    drop.usePercentDifference = values.usePercent;
    drop.useAbsoluteDifference = values.useAbsolute;
    drop.useRsd = values.useRsd;
    drop.useGreater = values.useGreater;
    drop.mode = values.mode;
    drop.maxPercentDifference = values.percent;
    drop.maxAbsoluteDifference = values.absolute;
    drop.maxRsd = values.rsd;
    drop.maxDeterminations = values.maximum;
    drop.requiredDeterminations = values.required;
    return drop;
}

void CriteriaControls::OnMaximumEdited() {
    // The base handler runs first, so the count tested below is the one it leaves.
    OnMaximumChanged();
    // With one determination left the caret went to the required count: its first digit selected.
    if (auto* edit = m_dialog.GetDlgItemAs<platform::ui::CEdit>(m_required);
        edit && m_dialog.GetDlgItemInt(m_required) <= 1)
        edit->SetSel(0, 1);
}

} // namespace MINI_LX
