/*
 * Edits the polymer sample actions: the base handles preheat, target temperature, the blank list
 * and the concentration import, and the subclasses show, load and write the further fields of
 * their run. The values accepted by the checks (Celsius target, blank name, ARV factor) wait in
 * members for the write, so CheckEntries must come before WriteParams. The import dialog is a
 * callback shared by all editors behind a mutex; it is registered separately and fetched as a copy
 * at each use.
 */
#include "minilxgui/dialogs/PolyvaneEditor.h"

#include "appcore/dialogs/CNumEdit.h"
#include "minilx/actions/CPolyBlnkAction.h"
#include "minilx/actions/CPolyViscAction.h"
#include "minilx/actions/CTrayViscometer.h"
#include "minilx/actions/SolventBlankStore.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/dialogs/CImportConcentration.h"
#include "minilxgui/dialogs/KVViscEditor.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/MessageBox.h"
#include "utilities/HVXException.h"

#include <algorithm>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

// The mutex and the callback are function-local statics, created at first use, so a registration
// made during static initialisation still finds them ready.
std::mutex& ImportLock() {
    static std::mutex lock;
    return lock;
}

PolyvaneEditor::ConcentrationImport& ImportDialog() {
    static PolyvaneEditor::ConcentrationImport dialog;
    return dialog;
}

// Returns a copy so that the lock is released before the dialog runs; otherwise it would be held
// for as long as the modal dialog stays open.
PolyvaneEditor::ConcentrationImport RegisteredImport() {
    std::lock_guard guard(ImportLock());
    return ImportDialog();
}

} // namespace

// ---- PolyvaneEditor ----

void PolyvaneEditor::RegisterConcentrationImport(ConcentrationImport dialog) {
    std::lock_guard guard(ImportLock());
    ImportDialog() = std::move(dialog);
}

void PolyvaneEditor::RegisterImportConcentrationDialog() {
    // The text and path are read from the dialog object after DoModal has returned. Anything but
    // OK gives nullopt, which leaves the editor's concentration and path as they were.
    RegisterConcentrationImport([](ui::CWnd& editor, const std::wstring& path) -> std::optional<ImportedConcentration> {
        CImportConcentration dialog(path, &editor);
        if (dialog.DoModal() != ui::IDOK)
            return std::nullopt;
        return ImportedConcentration{dialog.GetConcentrationText(), dialog.GetImportPath()};
    });
}

PolyvaneEditor::PolyvaneEditor(C_Viscometer& instrument, CViscAction& action)
    : ViscEditor(instrument, action, kTemplate) {
    onCommand(kImport, [this] { OnImportConcentration(); });
}

PolyvaneEditor::~PolyvaneEditor() = default;

// With last used "B2", unity "Unity" and stored "B1", "B2", "B3" the result is "B2", "Unity",
// "B1", "B3". An empty last-used name adds no entry, and a last-used unity reference is not added
// a second time by the unity step.
std::vector<std::wstring> PolyvaneEditor::BlankChoices(const std::wstring& lastUsed, const std::wstring& unity,
                                                       const std::vector<std::wstring>& stored) {
    std::vector<std::wstring> choices;
    if (!lastUsed.empty())
        choices.push_back(lastUsed);
    if (unity != lastUsed)
        choices.push_back(unity);
    for (const std::wstring& name : stored)
        if (name != lastUsed)
            choices.push_back(name);
    return choices;
}

std::vector<std::wstring> PolyvaneEditor::TrayBlanks(C_Viscometer& instrument, const CViscAction& editing) {
    std::vector<std::wstring> names;
    auto* trays = dynamic_cast<CTrayViscometer*>(&instrument);
    if (!trays)
        return names;
    LX_41::TrayOfSampleActions& tray = trays->Tray();
    // Held for the whole walk, so the size and the entries read below belong to one state of the
    // tray.
    std::lock_guard lock(tray.Lock());
    for (int position = 0; position < tray.GetSize(); ++position) {
        auto* blank = dynamic_cast<CPolyBlnkAction*>(tray.GetAt(position));
        // The cast yields null for a null entry as well as for another kind of action, so both are
        // skipped here, as is the action being edited.
        if (!blank || blank == &editing)
            continue;
        const std::wstring name = blank->getSampleID();
        // Two blanks with the same sample ID give one entry, since the list tells blanks apart by
        // name alone.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

void PolyvaneEditor::AttachControls() {
    using KV = KVViscEditor;
    m_celsius = Celsius();
    m_target = NumberEdit(*this, KV::kTargetTemperature, 3, 2, 0.0,
                          m_celsius ? KV::kTargetUpperCelsius : KV::kTargetUpperFahrenheit);
    // The lower bound lies one step of the fourth decimal below zero, so that 0.0000 can be
    // entered.
    m_concentration = NumberEdit(*this, kConcentration, 4, 4, -0.0001, 100.0);
    m_density = NumberEdit(*this, kDensity, 1, 4, -0.0001, 10.0);
    ViscEditor::AttachControls();
}

void PolyvaneEditor::ShowControls() {
    using KV = KVViscEditor;
    ShowControl(kPreheat, PreheatOffered());
    if (MultiTemperature()) {
        for (int id : {KV::kTargetTemperature, KV::kTargetLabel, KV::kTargetUnit})
            ShowControl(id);
        SetDlgItemText(KV::kTargetUnit, ModuleString(m_celsius ? KV::kStrCelsius : KV::kStrFahrenheit));
    }
    EnableControl(kImport, bool(RegisteredImport()));
    ViscEditor::ShowControls();
}

void PolyvaneEditor::LoadParams() {
    // Ticked from the action even when PreheatOffered keeps the box hidden, as WriteParams reads
    // it back regardless.
    CheckDlgButton(kPreheat, Value<bool>(L"PreHeat"));
    if (MultiTemperature())
        SetNumber(KVViscEditor::kTargetTemperature, L"%.2f",
                  KVViscEditor::ShownTemperature(Value<double>(L"TargetTemp"), m_celsius));
    ViscEditor::LoadParams();
}

bool PolyvaneEditor::CheckEntries() {
    if (MultiTemperature() && !KVViscEditor::CheckTargetTemperature(*this, Instrument(),
                                                                   Number(KVViscEditor::kTargetTemperature),
                                                                   m_celsius, m_checkedTarget)) {
        FocusEdit(KVViscEditor::kTargetTemperature);
        return false;
    }
    return ViscEditor::CheckEntries();
}

void PolyvaneEditor::WriteParams() {
    Value<bool>(L"PreHeat") = IsDlgButtonChecked(kPreheat) != 0;
    // On an instrument without multiple temperatures nothing was checked, so the action's
    // TargetTemp is left as it is.
    if (MultiTemperature())
        Value<double>(L"TargetTemp") = m_checkedTarget;
    ViscEditor::WriteParams();
}

void PolyvaneEditor::FillBlankList() {
    auto* combo = GetDlgItemAs<ui::CComboBox>(kBlank);
    if (!combo)
        return;
    // Turned into its shown form first, so that a last-used unity reference equals the
    // display-language text BlankChoices compares it with; otherwise it would be listed twice.
    const std::wstring lastUsed = ShownBlankName(Value<std::wstring>(L"BlankLastUsed"));
    // The tray's blanks first: a solution measured after its blank on the same tray is measured
    // against it, which a list of the stored blanks alone would not offer before the blank has run.
    std::vector<std::wstring> stored = TrayBlanks(Instrument(), Action());
    try {
        auto* polymer = dynamic_cast<CPolyViscAction*>(&Action());
        // Names already found on the tray are skipped: with "B1" on the tray and "A1", "B1" in the
        // archive, the list becomes "B1", "A1".
        for (std::wstring& name : SolventBlankStore(polymer ? polymer->Storage() : nullptr).names())
            if (std::find(stored.begin(), stored.end(), name) == stored.end())
                stored.push_back(std::move(name));
    } catch (const HVXCMN::HVXArchiveException&) {
        // The list goes without the stored blanks; a typed name is still taken.
    }
    combo->ResetContent();
    for (const std::wstring& name :
         BlankChoices(lastUsed, LoadMiniLXString(CPolyViscAction::kStrUnityReference), stored))
        combo->AddString(name);
    // The first entry is the fallback if the search below finds nothing; -1 there starts the
    // search at the top of the list.
    combo->SetCurSel(0);
    combo->LimitText(kBlankNameLimit);
    combo->SelectString(-1, lastUsed);
}

void PolyvaneEditor::OnImportConcentration() {
    const ConcentrationImport dialog = RegisteredImport();
    if (!dialog)
        return;
    std::optional<ImportedConcentration> imported;
    {
        // The resource scope covers just the run of the import dialog and ends before the result
        // is put into the edit.
        ModuleResourceScope resources;
        imported = dialog(*this, m_importPath);
    }
    if (!imported)
        return;
    SetDlgItemText(kConcentration, imported->text);
    // Only the member changes here. The action gets the path in WriteBlank, so cancelling the
    // editor drops it.
    m_importPath = imported->path;
}

// Keeps the name for WriteBlank. Any non-empty text passes, whether or not it is in the list, so a
// blank can be named by typing. For an empty one the first choice is selected before the message
// appears, and the user returns to a filled box.
bool PolyvaneEditor::CheckBlank() {
    m_checkedBlank = GetDlgItemText(kBlank);
    if (!m_checkedBlank.empty())
        return true;
    if (auto* combo = GetDlgItemAs<ui::CComboBox>(kBlank)) {
        GotoDlgCtrl(combo);
        combo->SetCurSel(0);
    }
    ui::MessageBeep(ui::MB_ICONEXCLAMATION);
    MessageBox(ModuleString(CRVCheckStdEditor::kStrNoBlank), {}, ui::MB_OK);
    return false;
}

void PolyvaneEditor::WriteBlank() {
    // Turns the shown name back into its stored form, the reverse of ShownBlankName in
    // FillBlankList.
    Value<std::wstring>(L"BlankLastUsed") = StoredBlankName(m_checkedBlank);
    Value<std::wstring>(L"ConcentrationImportPath") = m_importPath;
}

// ---- CRVCheckStdEditor ----

CRVCheckStdEditor::CRVCheckStdEditor(C_Viscometer& instrument, CViscAction& action)
    : PolyvaneEditor(instrument, action) {}

CRVCheckStdEditor::~CRVCheckStdEditor() = default;

void CRVCheckStdEditor::AttachControls() {
    m_known = NumberEdit(*this, kKnownRV, 6, 4, -0.0001, 1000000.0);
    PolyvaneEditor::AttachControls();
}

void CRVCheckStdEditor::ShowControls() {
    for (int id : {kKnownRV, kKnownLabel, kDensity, kDensityLabel, kDensityUnit, kImport, kConcentration,
                   kConcentrationUnit, kBlankLabel, kBlank})
        ShowControl(id);
    SetDlgItemText(kKnownLabel, ModuleString(kStrKnownRVLabel));
    PolyvaneEditor::ShowControls();
}

void CRVCheckStdEditor::LoadParams() {
    SetNumber(kKnownRV, L"%.4f", Value<double>(L"KnownRV"));
    FocusOnOpen(kKnownRV);
    SetNumber(kConcentration, L"%.4f", Value<double>(L"Concentration"));
    m_importPath = Value<std::wstring>(L"ConcentrationImportPath");
    SetNumber(kDensity, L"%.4f", Value<double>(L"Density"));
    FillBlankList();
    PolyvaneEditor::LoadParams();
}

// The blank comes first and && stops at its refusal, so the user gets one message at a time.
bool CRVCheckStdEditor::CheckEntries() { return CheckBlank() && PolyvaneEditor::CheckEntries(); }

void CRVCheckStdEditor::WriteParams() {
    Value<double>(L"KnownRV") = Number(kKnownRV);
    Value<double>(L"Concentration") = Number(kConcentration);
    Value<double>(L"Density") = Number(kDensity);
    WriteBlank();
    PolyvaneEditor::WriteParams();
}

// ---- CRVSolutionEditor ----

CRVSolutionEditor::CRVSolutionEditor(C_Viscometer& instrument, CViscAction& action)
    : PolyvaneEditor(instrument, action) {}

CRVSolutionEditor::~CRVSolutionEditor() = default;

void CRVSolutionEditor::AttachControls() {
    m_arv = NumberEdit(*this, kArvFactor, 4, 4, -10000.00001, 10000.00001);
    PolyvaneEditor::AttachControls();
}

void CRVSolutionEditor::ShowControls() {
    for (int id : {kDensity, kDensityLabel, kDensityUnit, kImport, kConcentration, kConcentrationUnit, kBlankLabel,
                   kBlank, kArvFactor, kArvLabel, kMultiply, kDivide})
        ShowControl(id);
    PolyvaneEditor::ShowControls();
}

void CRVSolutionEditor::LoadParams() {
    SetNumber(kConcentration, L"%.4f", Value<double>(L"Concentration"));
    m_importPath = Value<std::wstring>(L"ConcentrationImportPath");
    SetNumber(kDensity, L"%.4f", Value<double>(L"Density"));
    SetNumber(kArvFactor, L"%.4f", Value<double>(L"ARVFactor"));
    const bool multiply = Value<bool>(L"MultiplyARV");
    CheckDlgButton(kMultiply, multiply);
    // Both radios are set from the one flag, so exactly one is checked; WriteParams needs to read
    // only kMultiply.
    CheckDlgButton(kDivide, !multiply);
    FillBlankList();
    PolyvaneEditor::LoadParams();
}

bool CRVSolutionEditor::CheckEntries() {
    // The action would refuse the sample at the start of the run.
    m_checkedArv = Number(kArvFactor);
    // Number gives 0 for text it cannot read, so an empty or unreadable factor is refused here
    // too, not only a typed 0.
    if (m_checkedArv == 0.0) {
        MessageBox(ModuleString(kStrZeroArv), {}, ui::MB_OK | ui::MB_ICONEXCLAMATION);
        FocusEdit(kArvFactor);
        return false;
    }
    return CheckBlank() && PolyvaneEditor::CheckEntries();
}

void CRVSolutionEditor::WriteParams() {
    Value<double>(L"Concentration") = Number(kConcentration);
    Value<double>(L"Density") = Number(kDensity);
    Value<double>(L"ARVFactor") = m_checkedArv;
    Value<bool>(L"MultiplyARV") = IsDlgButtonChecked(kMultiply) != 0;
    WriteBlank();
    PolyvaneEditor::WriteParams();
}

// ---- CRVSolventEditor ----

void CRVSolventEditor::ShowControls() {
    // This class has no CheckEntries of its own, so CheckBlank is not run and no blank name is
    // demanded.
    for (int id : {kDensity, kDensityLabel, kDensityUnit})
        ShowControl(id);
    PolyvaneEditor::ShowControls();
}

void CRVSolventEditor::LoadParams() {
    SetNumber(kDensity, L"%.4f", Value<double>(L"Density"));
    PolyvaneEditor::LoadParams();
}

void CRVSolventEditor::WriteParams() {
    Value<double>(L"Density") = Number(kDensity);
    PolyvaneEditor::WriteParams();
}

} // namespace MINI_LX
