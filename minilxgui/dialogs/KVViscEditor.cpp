/*
 * Loads, shows, checks and writes back the entries of the kinematic sample dialogs, which share
 * one template and differ in the controls each class reveals. Each override handles its own fields
 * and then calls its base, ending in ViscEditor, which adds the tube, wash and drop criteria. The
 * action holds the target temperature in Celsius, and it is converted only at the edit.
 * CheckEntries leaves the accepted value in a member that WriteParams then stores, so the check
 * has to run first.
 */
#include "minilxgui/dialogs/KVViscEditor.h"

#include "appcore/dialogs/CNumEdit.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/record/ViscometerData.h"
#include "minilxgui/ModuleResources.h"

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

// Inverse of ShownTemperature: 212 °F gives (212 - 32) / 1.8 = 100 °C, while a Celsius entry
// passes unchanged.
double FromShown(double shown, bool inCelsius) { return inCelsius ? shown : (shown - 32.0) / 1.8; }

} // namespace

// ---- KVViscEditor ----

KVViscEditor::KVViscEditor(C_Viscometer& instrument, CViscAction& action, unsigned templateId)
    : ViscEditor(instrument, action, templateId) {}

// Defined here because the header only forward-declares CNumEdit, and destroying the unique_ptr
// needs the full type.
KVViscEditor::~KVViscEditor() = default;

double KVViscEditor::ShownTemperature(double celsius, bool inCelsius) {
    return inCelsius ? celsius : celsius * 1.8 + 32.0;
}

// Calibration is tested before sensor training, so a temperature failing both is refused as not
// calibrated. On a refusal celsiusValue keeps its old value; it changes only with a true return.
bool KVViscEditor::CheckTargetTemperature(ViscEditor& editor, C_Viscometer& instrument, double entered,
                                          bool celsius, double& celsiusValue) {
    const double target = FromShown(entered, celsius);
    unsigned refusal = 0;
    if (instrument.GetTemperatureOffset(instrument.TemperatureToOffsetIndex(target)) == ViscometerData::kNoOffset)
        refusal = kStrNotCalibrated;
    else if (!instrument.IsSensorTrainedAt(target))
        refusal = kStrNotTrained;
    if (refusal) {
        editor.MessageBox(ModuleString(refusal), {}, ui::MB_OK);
        return false;
    }
    celsiusValue = target;
    return true;
}

void KVViscEditor::AttachControls() {
    // Read once, before loading and showing, so that the bound, the shown value, the unit label
    // and the check agree even if the tube's setting changes while the dialog is open.
    m_celsius = Celsius();
    m_target = NumberEdit(*this, kTargetTemperature, 3, 2, 0.0,
                          m_celsius ? kTargetUpperCelsius : kTargetUpperFahrenheit);
    ViscEditor::AttachControls();
}

void KVViscEditor::ShowControls() {
    if (MultiTemperature()) {
        for (int id : {kTargetTemperature, kTargetLabel, kTargetUnit})
            ShowControl(id);
        SetDlgItemText(kTargetUnit, ModuleString(m_celsius ? kStrCelsius : kStrFahrenheit));
    }
    ViscEditor::ShowControls();
}

void KVViscEditor::LoadParams() {
    if (MultiTemperature())
        SetNumber(kTargetTemperature, L"%.2f", ShownTemperature(Value<double>(L"TargetTemp"), m_celsius));
    ViscEditor::LoadParams();
}

bool KVViscEditor::CheckEntries() {
    if (MultiTemperature() &&
        !CheckTargetTemperature(*this, Instrument(), Number(kTargetTemperature), m_celsius, m_checkedTarget)) {
        FocusEdit(kTargetTemperature);
        return false;
    }
    return ViscEditor::CheckEntries();
}

void KVViscEditor::WriteParams() {
    if (MultiTemperature())
        Value<double>(L"TargetTemp") = m_checkedTarget;
    ViscEditor::WriteParams();
}

// ---- CKVCheckStdEditor ----

CKVCheckStdEditor::CKVCheckStdEditor(C_Viscometer& instrument, CViscAction& action)
    : KVViscEditor(instrument, action) {
    // Switches the tolerance edit with each click on the pause box; LoadParams sets the same state
    // on opening, when no click has happened yet.
    onCommand(kPause, [this] { EnableControl(kTolerance, IsDlgButtonChecked(kPause) != 0); });
}

CKVCheckStdEditor::~CKVCheckStdEditor() = default;

void CKVCheckStdEditor::AttachControls() {
    m_known = NumberEdit(*this, kKnownKV, 6, 4, kKnownLower, kKnownUpper);
    // With two decimals, a lower bound of -0.01 lets 0.00 through even though the bound itself is
    // excluded.
    m_tolerance = NumberEdit(*this, kTolerance, 2, 2, -0.01, 100.0);
    KVViscEditor::AttachControls();
}

void CKVCheckStdEditor::ShowControls() {
    for (int id : {kKnownKV, kKnownLabel, kKnownUnit, kPause, kTolerance, kToleranceUnit})
        ShowControl(id);
    SetDlgItemText(kKnownLabel, ModuleString(kStrKnownKVLabel));
    ShowControl(kPreheat, PreheatOffered());
    KVViscEditor::ShowControls();
}

void CKVCheckStdEditor::LoadParams() {
    SetNumber(kKnownKV, L"%.4f", Value<double>(L"KnownKV"));
    FocusOnOpen(kKnownKV);
    // Set whether or not ShowControls reveals the box, because WriteParams reads it back in either
    // case.
    CheckDlgButton(kPreheat, Value<bool>(L"PreHeat"));
    const bool pause = Value<bool>(L"PauseForKVTolerance");
    CheckDlgButton(kPause, pause);
    SetNumber(kTolerance, L"%.2f", Value<double>(L"KVTolerance"));
    EnableControl(kTolerance, pause);
    KVViscEditor::LoadParams();
}

void CKVCheckStdEditor::WriteParams() {
    Value<double>(L"KnownKV") = Number(kKnownKV);
    Value<bool>(L"PreHeat") = IsDlgButtonChecked(kPreheat) != 0;
    Value<bool>(L"PauseForKVTolerance") = IsDlgButtonChecked(kPause) != 0;
    // Read even while the edit is disabled, so clearing the pause box does not lose the tolerance.
    Value<double>(L"KVTolerance") = Number(kTolerance);
    KVViscEditor::WriteParams();
}

// ---- CKVMeasureEditor ----

void CKVMeasureEditor::ShowControls() {
    ShowControl(CKVCheckStdEditor::kPreheat, PreheatOffered());
    KVViscEditor::ShowControls();
}

void CKVMeasureEditor::LoadParams() {
    CheckDlgButton(CKVCheckStdEditor::kPreheat, Value<bool>(L"PreHeat"));
    KVViscEditor::LoadParams();
}

void CKVMeasureEditor::WriteParams() {
    Value<bool>(L"PreHeat") = IsDlgButtonChecked(CKVCheckStdEditor::kPreheat) != 0;
    KVViscEditor::WriteParams();
}

// ---- CLTCheckStdEditor ----

CLTCheckStdEditor::CLTCheckStdEditor(C_Viscometer& instrument, CViscAction& action)
    : KVViscEditor(instrument, action) {}

CLTCheckStdEditor::~CLTCheckStdEditor() = default;

void CLTCheckStdEditor::AttachControls() {
    m_known = NumberEdit(*this, CKVCheckStdEditor::kKnownKV, 6, 4, CKVCheckStdEditor::kKnownLower,
                         CKVCheckStdEditor::kKnownUpper);
    KVViscEditor::AttachControls();
}

void CLTCheckStdEditor::ShowControls() {
    // The IDs come from CKVCheckStdEditor because both classes open the same template; the preheat
    // and pause controls are not touched here.
    for (int id : {CKVCheckStdEditor::kKnownKV, CKVCheckStdEditor::kKnownLabel, CKVCheckStdEditor::kKnownUnit})
        ShowControl(id);
    SetDlgItemText(CKVCheckStdEditor::kKnownLabel, ModuleString(CKVCheckStdEditor::kStrKnownKVLabel));
    KVViscEditor::ShowControls();
}

void CLTCheckStdEditor::LoadParams() {
    SetNumber(CKVCheckStdEditor::kKnownKV, L"%.4f", Value<double>(L"KnownKV"));
    FocusOnOpen(CKVCheckStdEditor::kKnownKV);
    KVViscEditor::LoadParams();
}

void CLTCheckStdEditor::WriteParams() {
    Value<double>(L"KnownKV") = Number(CKVCheckStdEditor::kKnownKV);
    KVViscEditor::WriteParams();
}

} // namespace MINI_LX
