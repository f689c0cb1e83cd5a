/*
 * Runs the modal dialog in which a user edits the parameters of one viscosity action. The
 * constructor routes the run-agreement controls' notifications to m_criteria, OnInitDialog fills
 * the controls from the caller's parameters, and OnOK gathers them into a local copy that replaces
 * the caller's in one assignment. RegisterViscEditor gives the action class a callback that builds
 * this dialog and reports whether it ended in OK. Instrument and parameters are held by reference,
 * so both must outlive the dialog.
 */
#include "legacygui/dialogs/CViscEditor.h"

#include "appcore/dialogs/CNumEdit.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/config/CConfigView.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/MessageBox.h"

#include <QPalette>
#include <QWidget>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr const wchar_t* kEditorHelpTopic = L"tlx4x.chm::/tlx4x/Running_TLX_samples.htm";

// The whole text as one number; a text with anything after its number is no number.
bool ReadWholeNumber(const std::wstring& text, double& value) {
    std::size_t used = 0;
    if (!platform::numbers::fromUserText(text, value, &used))
        return false;
    // Blanks and tabs may follow the number: "12 " passes, "12x" does not.
    return text.find_first_not_of(L" \t", used) == std::wstring::npos;
}

} // namespace

CViscEditor::CViscEditor(CTrayViscometer& instrument, CViscAction::Parameters& parameters, bool hideKnown)
    : CDialog(kTemplate), m_instrument(instrument), m_parameters(parameters), m_hideKnown(hideKnown),
      m_criteria(*this, {.percentLabel = kPercentLabel, .absoluteLabel = kAbsoluteLabel, .modesNeedComparison = false}) {
    using Controls = DropCriteriaControls;
    onControl(Controls::kRequired, ui::EN_CHANGE, [this] { m_criteria.OnRequiredChanged(); });
    onControl(Controls::kMaximum, ui::EN_CHANGE, [this] { m_criteria.OnMaximumChanged(); });
    onCommand(Controls::kUseAbsolute, [this] { m_criteria.OnCriterionClicked(Controls::kUseAbsolute); });
    onCommand(Controls::kUsePercent, [this] { m_criteria.OnCriterionClicked(Controls::kUsePercent); });
    // The nonzero result marks the help request as handled.
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowModuleHelp(kEditorHelpTopic);
        return 1;
    });
}

CViscEditor::~CViscEditor() = default;

bool CViscEditor::OnInitDialog() {
    CDialog::OnInitDialog();
    m_criteria.Attach();
    // The range is open, so its lower end lies just below zero to let 0 itself be entered.
    m_known = std::make_unique<CNumEdit>(6, 4, kKnownLower, kKnownUpper);
    m_known->SubclassDlgItem(kKnownViscosity, this);
    // A hidden value is never put into its edit, and OnOK skips it too, so the stored one passes
    // through unchanged.
    if (m_hideKnown) {
        for (int id : {kKnownViscosity, kKnownLabel, kKnownUnit})
            if (ui::CWnd* control = GetDlgItem(id))
                control->ShowWindow(ui::SW_HIDE);
    } else {
        SetDlgItemText(kKnownViscosity, platform::numbers::toUserText(L"%.4f", m_parameters.knownViscosity));
    }
    m_criteria.Show(m_parameters.criteria);
    CheckDlgButton(kWetTube, m_parameters.wetTube);
    // Any solvent value but 1 and 2 selects "both", which OnOK writes back as 3. The call relies
    // on the three button ids being consecutive.
    CheckRadioButton(kSolventA, kSolventBoth,
                     m_parameters.solvent == 1   ? kSolventA
                     : m_parameters.solvent == 2 ? kSolventB
                                                 : kSolventBoth);
    bool dualSolvent = false;
    {
        // The lock covers just this read and is released before the controls are touched.
        std::lock_guard lock(m_instrument.Data());
        dualSolvent = m_instrument.Data().dualSolvent != 0;
    }
    for (int id : {kSolventA, kSolventB, kSolventBoth})
        if (ui::CWnd* control = GetDlgItem(id))
            control->EnableWindow(dualSolvent);

    // The level gates the run-agreement settings alone; the other fields stay editable, and the
    // red note shows when the level is too low.
    const bool allowed = m_instrument.Services().userLevel() >=
                         m_instrument.GetRequiredLevel(CViscAction::kCriteriaActionName);
    m_criteria.SetAllowed(allowed);
    if (ui::CWnd* note = GetDlgItem(kSecurityNote)) {
        if (QWidget* widget = note->widget()) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, Qt::red);
            widget->setPalette(palette);
        }
        note->ShowWindow(allowed ? ui::SW_HIDE : ui::SW_SHOW);
    }
    return true;
}

void CViscEditor::OnOK() {
    if (!IsWindow())
        return;
    // Starting from the current values keeps whatever is not read back below, such as a hidden
    // known viscosity.
    CViscAction::Parameters edited = m_parameters;
    if (!m_hideKnown) {
        // The negated range test also refuses NaN, for which every ordering comparison is false. 0
        // is accepted, 1000000 is not.
        double known = 0;
        // A check standard's certified value is what its results are judged by: never guessed.
        if (!ReadWholeNumber(GetDlgItemText(kKnownViscosity), known) || !(known >= 0 && known < kKnownUpper)) {
            MessageBox(ModuleString(kStrBadKnownViscosity), {}, ui::MB_OK | ui::MB_ICONWARNING);
            if (ui::CWnd* edit = GetDlgItem(kKnownViscosity))
                edit->SetFocus();
            return;
        }
        edited.knownViscosity = known;
    }
    edited.criteria = m_criteria.Read();
    edited.wetTube = IsDlgButtonChecked(kWetTube) != 0;
    edited.solvent = IsDlgButtonChecked(kSolventBoth) ? 3 : IsDlgButtonChecked(kSolventB) ? 2 : 1;
    // Written before the base call ends the dialog, so the caller finds the new values once
    // DoModal returns.
    m_parameters = edited;
    CDialog::OnOK();
}

void RegisterViscEditor() {
    CViscAction::RegisterEditor([](CViscAction& action, CViscAction::Parameters& parameters) {
        // Declared ahead of the editor so that the module's resources are current while the dialog
        // is built, shown and destroyed.
        ModuleResourceScope resources;
        CViscEditor editor(action.Instrument(), parameters, action.HidesKnownViscosity());
        return editor.DoModal() == ui::IDOK;
    });
}

} // namespace LX_41
