/*
 * Edits the one to three soak periods of a viscosity action, each a row with a radio button, a
 * time, a spin and a unit. AttachControls sets the firmware's limit that the later check uses,
 * LoadParams fills the rows from the D2532Params value, CheckEntries gathers the accepted times in
 * m_checkedTimes and WriteParams stores them. Each of these steps ends in ViscEditor's own, unless
 * a bad soak time stops the check first.
 */
#include "minilxgui/dialogs/D2532ViscEditor.h"

#include "appcore/dialogs/CNumEdit.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CSpinButtonCtrl.h"

#include <QString>

namespace MINI_LX {

namespace ui = platform::ui;

D2532ViscEditor::D2532ViscEditor(C_Viscometer& instrument, CViscAction& action)
    : ViscEditor(instrument, action, kTemplate, kHelpTopic) {
    // The radios give a count and not a single row: the second one means that rows one and two are
    // both used.
    onCommand(kRows[0].radio, [this] { EnableOneSoakTime(); });
    onCommand(kRows[1].radio, [this] { EnableTwoSoakTimes(); });
    onCommand(kRows[2].radio, [this] { EnableThreeSoakTimes(); });
}

D2532ViscEditor::~D2532ViscEditor() = default;

void D2532ViscEditor::AttachControls() {
    // The firmware version decides both the highest time and the digits an edit takes, so the
    // instrument's version must be known by now.
    const bool newFirmware = Instrument().GetFirmwareVersion() >= 2.0;
    m_maxSoakTime = newFirmware ? kMaxSoakTime : kMaxSoakTimeOldFirmware;
    for (std::size_t k = 0; k < kRows.size(); ++k) {
        const Row& row = kRows[k];
        // Four digits reach the older firmware's whole range.
        m_edits[k] = std::make_unique<CNumEdit>(newFirmware ? 3 : 4, 0, 0.0, m_maxSoakTime + 0.1);
        m_edits[k]->SubclassDlgItem(row.edit, this);
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(row.spin)) {
            spin->SetBuddy(GetDlgItem(row.edit));
            spin->SetRange(0, m_maxSoakTime);
        }
        if (auto* combo = GetDlgItemAs<ui::CComboBox>(row.unit)) {
            // Emptied first so that no entry appears twice. The order of the strings fixes the
            // stored unit: 0 is seconds, 1 minutes, 2 hours.
            combo->ResetContent();
            for (unsigned id : {kStrSeconds, kStrMinutes, kStrHours})
                combo->AddString(ModuleString(id));
        }
    }
    ViscEditor::AttachControls();
}

void D2532ViscEditor::ShowControls() {
    for (const Row& row : kRows)
        for (int id : {row.radio, row.label, row.edit, row.spin, row.unit})
            ShowControl(id);
    ViscEditor::ShowControls();
}

void D2532ViscEditor::LoadParams() {
    const D2532Params params = Value<D2532Params>(L"D2532Params");
    for (const Row& row : kRows)
        CheckDlgButton(row.radio, false);
    switch (params.stageCount) {
    case 1:
        CheckDlgButton(kRows[0].radio, true);
        EnableOneSoakTime();
        break;
    case 2:
        CheckDlgButton(kRows[1].radio, true);
        EnableTwoSoakTimes();
        break;
    case 3:
        CheckDlgButton(kRows[2].radio, true);
        EnableThreeSoakTimes();
        break;
    default:
        break;
    }
    for (std::size_t k = 0; k < kRows.size(); ++k) {
        // The time goes in through the spin and not the edit, so AttachControls must have set the
        // buddy and range before.
        if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kRows[k].spin))
            spin->SetPos(params.soakTime[k]);
        if (auto* combo = GetDlgItemAs<ui::CComboBox>(kRows[k].unit))
            combo->SetCurSel(params.unit[k]);
    }
    ViscEditor::LoadParams();
}

// Row 0 is left alone because at least one period is in use. A count of 2 enables row 1 and
// disables row 2.
void D2532ViscEditor::EnableRows(int count) {
    for (int k = 1; k < int(kRows.size()); ++k)
        for (int id : {kRows[k].edit, kRows[k].spin, kRows[k].unit})
            EnableControl(id, k < count);
}

// The third radio is not asked: whatever is neither one nor two counts as three.
int D2532ViscEditor::CheckedCount() const {
    if (IsDlgButtonChecked(kRows[0].radio))
        return 1;
    return IsDlgButtonChecked(kRows[1].radio) ? 2 : 3;
}

bool D2532ViscEditor::CheckEntries() {
    const int used = CheckedCount();
    for (int k = 0; k < int(kRows.size()); ++k) {
        const Row& row = kRows[k];
        if (k >= used) {
            // A period not in use keeps what it shows; its spin holds it inside the range.
            auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(row.spin);
            m_checkedTimes[k] = spin ? spin->GetPos() : 0;
            continue;
        }
        bool whole = false;
        // An empty field or "1.5" is not a whole number and is refused. The limit applies to the
        // bare number, whichever unit is selected.
        const int value = QString::fromStdWString(GetDlgItemText(row.edit)).trimmed().toInt(&whole);
        if (!whole || value < 0 || value > m_maxSoakTime) {
            MessageBox(platform::format::formatW(std::locale::classic(), ModuleString(kStrBadSoakTime), m_maxSoakTime),
                       {}, ui::MB_OK | ui::MB_ICONEXCLAMATION);
            FocusEdit(row.edit);
            return false;
        }
        m_checkedTimes[k] = value;
    }
    return ViscEditor::CheckEntries();
}

// Takes the times from m_checkedTimes and does not read the edits again, so CheckEntries must have
// succeeded first.
void D2532ViscEditor::WriteParams() {
    D2532Params params;
    params.stageCount = std::uint16_t(CheckedCount());
    for (std::size_t k = 0; k < kRows.size(); ++k) {
        params.soakTime[k] = m_checkedTimes[k];
        auto* combo = GetDlgItemAs<ui::CComboBox>(kRows[k].unit);
        const int unit = combo ? combo->GetCurSel() : 0;
        // A combo without a selection reports a negative index, which would wrap to a large
        // unsigned unit; it is stored as 0, seconds.
        params.unit[k] = std::uint16_t(unit < 0 ? 0 : unit);
    }
    // The whole value is replaced, with the times and units of unused rows, so they show again
    // when the dialog is next loaded.
    Value<D2532Params>(L"D2532Params") = params;
    ViscEditor::WriteParams();
}

} // namespace MINI_LX
