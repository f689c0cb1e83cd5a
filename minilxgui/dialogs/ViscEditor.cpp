/*
 * Opens the editor matching an action's kind and holds the handling the viscosity editors share.
 * OnInitDialog attaches, loads, shows and applies security in turn; derived editors extend the
 * first three steps and then call the versions here. OnOK asks CheckEntries and, only if it
 * agrees, calls WriteParams and closes the dialog. RegisterViscEditors hands CreateEditor to the
 * action class as a callback, which is how an action's request reaches these dialogs.
 */
#include "minilxgui/dialogs/ViscEditor.h"

#include "appcore/dialogs/CNumEdit.h"
#include "legacy/driver/IViscometerServices.h"
#include "minilx/actions/CDemoViscAtn.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/config/CConfigView.h"
#include "minilxgui/dialogs/CDemoViscEditor.h"
#include "minilxgui/dialogs/D2532ViscEditor.h"
#include "minilxgui/dialogs/KVViscEditor.h"
#include "minilxgui/dialogs/PolyvaneEditor.h"
#include "minilxgui/service/CServiceView.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CEdit.h"

#include <QPalette>
#include <QWidget>

namespace MINI_LX {

namespace ui = platform::ui;
using Controls = LX_41::DropCriteriaControls;

namespace {

// The action's own lock, taken again by a thread that may hold it already.
class ActionLock {
public:
    explicit ActionLock(Action& action) : m_action(action) { m_action.lock(); }
    // Unlocking in the destructor frees the action even if WriteParams throws.
    ~ActionLock() { m_action.unlock(); }
    ActionLock(const ActionLock&) = delete;
    ActionLock& operator=(const ActionLock&) = delete;

private:
    Action& m_action;
};

} // namespace

ViscEditor::ViscEditor(C_Viscometer& instrument, CViscAction& action, unsigned templateId, std::wstring helpTopic)
    : CDialog(templateId), m_instrument(instrument), m_action(action),
      m_criteria(*this, CriteriaControls::IdsOf<ViscEditor>()) {
    m_lowTemperature = CViscAction::HasOption(instrument, C_Viscometer::kFlagALowTemperature, 0);
    m_multiTemperature = CViscAction::HasOption(instrument, CViscAction::kFlagAMultiTemperature, 0);
    onControl(kRequired, ui::EN_CHANGE, [this] { m_criteria.OnRequiredChanged(); });
    onControl(Controls::kMaximum, ui::EN_CHANGE, [this] { m_criteria.OnMaximumEdited(); });
    for (int box : {kUsePercent, kUseAbsolute, kUseRsd})
        onCommand(box, [this, box] { m_criteria.OnCriterionClicked(box); });
    onMessage(ui::WM_COMMANDHELP, [topic = std::move(helpTopic)](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowMiniLXHelp(topic);
        // A nonzero result marks the help request as handled.
        return 1;
    });
}

ViscEditor::~ViscEditor() = default;

// Returns 1 for OK and 2 for anything else. A kind with no editor, or a demo kind whose action is
// not a CDemoViscAtn, also gives 2, so the caller cannot tell these from a cancel.
int ViscEditor::CreateEditor(C_Viscometer& instrument, CViscAction& action, int editorType) {
    ModuleResourceScope resources;
    auto run = [](ViscEditor&& editor) { return editor.DoModal() == ui::IDOK ? 1 : 2; };
    switch (editorType) {
    case CViscAction::kCheckStandard:
        return run(CKVCheckStdEditor(instrument, action));
    case CViscAction::kMeasure:
        return run(CKVMeasureEditor(instrument, action));
    case CViscAction::kKnownRv:
        return run(CRVCheckStdEditor(instrument, action));
    case CViscAction::kRvSolution:
        return run(CRVSolutionEditor(instrument, action));
    case CViscAction::kSolventBlank:
        return run(CRVSolventEditor(instrument, action));
    case CViscAction::kD2532:
        return run(D2532ViscEditor(instrument, action));
    case CViscAction::kCheckStandardLT:
        return run(CLTCheckStdEditor(instrument, action));
    case CViscAction::kMeasureLT:
        return run(CLTMeasureEditor(instrument, action));
    case CViscAction::kDemo:
        if (auto* demo = dynamic_cast<CDemoViscAtn*>(&action))
            return CDemoViscEditor(*demo).DoModal() == ui::IDOK ? 1 : 2;
        return 2;
    default:
        return 2;
    }
}

bool ViscEditor::OnInitDialog() {
    CDialog::OnInitDialog();
    // Attaching comes first because loading fills edits that should already be subclassed;
    // security follows once the criteria have been loaded and shown.
    AttachControls();
    LoadParams();
    ShowControls();
    ApplySecurity();
    if (m_focusOnOpen) {
        FocusEdit(m_focusOnOpen);
        // False says that the focus has been set here; true would let the dialog give it to its
        // default control.
        return false;
    }
    return true;
}

void ViscEditor::AttachControls() { m_criteria.Attach(); }

void ViscEditor::LoadParams() {
    // A low-temperature instrument wets the tube and washes as its procedure needs.
    CheckDlgButton(kWetTube, Value<bool>(L"WetTube"));
    EnableControl(kWetTube, !m_lowTemperature);
    // Where the template has no such box, it is neither loaded nor written, and the action keeps
    // its SkipWash value.
    if (HasControl(kSkipWash)) {
        CheckDlgButton(kSkipWash, Value<bool>(L"SkipWash"));
        EnableControl(kSkipWash, !m_lowTemperature);
    }
    m_criteria.ShowCriteria(Value<DropCriteria>(L"DropCriteria"));
}

void ViscEditor::ApplySecurity() {
    // A level equal to the required one is enough; below it the criteria are barred and the note
    // is shown.
    const bool allowed = m_instrument.Services().userLevel() >= RequiredLevel(m_instrument, kCriteriaActionName);
    m_criteria.SetAllowed(allowed);
    if (ui::CWnd* note = GetDlgItem(kSecurityNote)) {
        if (QWidget* widget = note->widget()) {
            QPalette palette = widget->palette();
            palette.setColor(QPalette::Window, Qt::red);
            widget->setPalette(palette);
            // Qt does not fill a child widget's background by default, so without this the red
            // would not show.
            widget->setAutoFillBackground(true);
        }
        note->ShowWindow(allowed ? ui::SW_HIDE : ui::SW_SHOW);
    }
}

void ViscEditor::WriteParams() {
    Value<bool>(L"WetTube") = IsDlgButtonChecked(kWetTube) != 0;
    if (HasControl(kSkipWash))
        Value<bool>(L"SkipWash") = IsDlgButtonChecked(kSkipWash) != 0;
    Value<DropCriteria>(L"DropCriteria") = m_criteria.ReadCriteria();
}

void ViscEditor::OnOK() {
    if (!IsWindow())
        return;
    if (!CheckEntries())
        return;
    {
        // Taken only after CheckEntries, whose message boxes would otherwise wait for the user
        // with the action locked. The inner block releases it before the dialog closes.
        ActionLock lock(m_action);
        WriteParams();
    }
    CDialog::OnOK();
}

void ViscEditor::ShowControl(int id, bool show) {
    if (ui::CWnd* control = GetDlgItem(id))
        control->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

void ViscEditor::EnableControl(int id, bool enable) {
    if (ui::CWnd* control = GetDlgItem(id))
        control->EnableWindow(enable);
}

void ViscEditor::SetNumber(int id, const wchar_t* format, double value) {
    SetDlgItemText(id, platform::numbers::toUserText(format, value));
}

std::unique_ptr<CNumEdit> ViscEditor::NumberEdit(ui::CWnd& dialog, int id, unsigned char digits,
                                                unsigned char decimals, double lower, double upper) {
    auto edit = std::make_unique<CNumEdit>(digits, decimals, lower, upper);
    // Needs the dialog's window to exist, so editors call this from AttachControls and not from
    // their constructors.
    edit->SubclassDlgItem(id, &dialog);
    return edit;
}

// Unreadable text gives 0, the same as a typed 0. A caller for whom 0 is not acceptable has to
// test for it, as CRVSolutionEditor does with its factor.
double ViscEditor::Number(int id) const {
    double value = 0;
    return platform::numbers::fromUserText(GetDlgItemText(id), value) ? value : 0.0;
}

void ViscEditor::FocusEdit(int id) {
    if (auto* edit = GetDlgItemAs<ui::CEdit>(id)) {
        GotoDlgCtrl(edit);
        edit->SetSel(0, -1);
    }
}

bool ViscEditor::PreheatOffered() {
    if (m_instrument.GetFirmwareVersion() < 2.0)
        return false;
    // The data is locked before its tube part, in the same order as in Celsius; reversing it in
    // one place could deadlock two threads. The copy is returned before either lock is released.
    std::lock_guard data(m_instrument.Data());
    std::lock_guard tube(m_instrument.Data().tube);
    return m_instrument.Data().tube.preheat;
}

bool ViscEditor::Celsius() {
    std::lock_guard data(m_instrument.Data());
    std::lock_guard tube(m_instrument.Data().tube);
    return m_instrument.Data().tube.celsius;
}

void RegisterViscEditors() {
    CViscAction::RegisterEditor([](CViscAction& action, CViscAction::EditorKind kind) {
        return ViscEditor::CreateEditor(action.Viscometer(), action, kind);
    });
}

} // namespace MINI_LX
