/*
 * Runs the wash, purge and evacuate procedures by hand from a dialog page. Each has one button
 * that starts it and, while it runs, aborts it; Toggle does both. The page is also the listener of
 * the actions: actionStatus stores the text under m_statusLock and posts a message, and the
 * message handler updates the controls on the GUI thread. The running flags tie this together:
 * actionFinished clears them, and the view's timer then lets RefreshStatus restore texts and
 * buttons. While a procedure runs, OK is refused.
 */
#include "minilxgui/config/CWashSvcVw.h"

#include "appcore/frames/CChildFrame.h"

#include "minilx/actions/CEvacuateCupAtn.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/CPurgeSolventLinesAtn.h"
#include "minilx/actions/CWashAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/service/CServiceView.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ActionException.h"

#include <locale>

namespace MINI_LX {

namespace ui = platform::ui;

// ---- PurgeLineSelect ----

PurgeLineSelect::PurgeLineSelect(bool lineC, ui::CWnd* parent) : CDialog(kTemplate, parent), m_lineC(lineC) {}

// Without the third line its box is unticked as well as hidden, and OnOK ignores it again through
// m_lineC.
bool PurgeLineSelect::OnInitDialog() {
    CDialog::OnInitDialog();
    if (!m_lineC) {
        CheckDlgButton(kLine[2], 0);
        if (ui::CWnd* line = GetDlgItem(kLine[2]))
            line->ShowWindow(ui::SW_HIDE);
    }
    return true;
}

void PurgeLineSelect::OnOK() {
    int lines = 0;
    // One bit per line, lowest first: the first and third boxes ticked give 1 | 4 = 5.
    for (std::size_t i = 0; i < kLine.size(); ++i)
        if (IsDlgButtonChecked(kLine[i]) && (i < 2 || m_lineC))
            lines |= 1 << i;
    // With nothing ticked the dialog stays open and m_lines keeps its former value.
    if (!lines) {
        ui::AfxMessageBox(ModuleString(kStrNoLine), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return;
    }
    m_lines = lines;
    CDialog::OnOK();
}

// ---- CWashTube ----

CWashTube::CWashTube(C_Viscometer& instrument) : CSetupPage(instrument, kTemplate, L"Wash_viscometer_tube.htm") {
    onControl(kBeginWash, ui::BN_CLICKED, [this] {
        const int flags = IsDlgButtonChecked(kBypass) ? kWashBypass : kWashNormal;
        // The classic locale keeps the numbers free of digit grouping, since the text is a
        // comma-separated parameter list.
        Toggle(m_wash, m_washing, kBeginWash, kStrBeginWash,
               platform::format::formatW(std::locale::classic(), L"%d,0,%d", m_tube, flags));
    });
    onControl(kPurge, ui::BN_CLICKED, [this] { OnPurge(); });
    onControl(kEvacuate, ui::BN_CLICKED, [this] { Toggle(m_evacuate, m_evacuating, kEvacuate, kStrEvacuate, L""); });
    onControl(kReleaseCup, ui::BN_CLICKED, [this] { Viscometer().SendReleaseCup(); });
    onControl(kBypass, ui::BN_CLICKED, [this] {
        if (ui::CWnd* warning = GetDlgItem(kWarning))
            warning->ShowWindow(IsDlgButtonChecked(kBypass) ? ui::SW_SHOW : ui::SW_HIDE);
    });
    // Draining to the sample cup and drying alone have no command on this instrument.
    onControl(kDrain, ui::BN_CLICKED, [] {});
    onControl(kDry, ui::BN_CLICKED, [] {});
    onMessage(kStatusMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        std::lock_guard lock(m_statusLock);
        SetDlgItemText(kStatus, m_status);
        // Only a running wash ties its button to m_abortable; during a purge or evacuation the
        // wash button must stay disabled.
        if (m_washing)
            if (ui::CWnd* begin = GetDlgItem(kBeginWash))
                begin->EnableWindow(m_abortable);
        return 0;
    });
}

// Covers a page that is deleted without OnDestroy having run. A second call does no harm, as
// resetting an empty pointer does nothing.
CWashTube::~CWashTube() { EndProcedures(); }

void CWashTube::EndProcedures() {
    // Deleting an action aborts its run, which gives back its hold on the instrument, and joins its
    // worker.
    m_wash.reset();
    m_purge.reset();
    m_evacuate.reset();
    // Cleared last, when no worker is left that could still call back.
    m_washing = m_purging = m_evacuating = false;
}

bool CWashTube::OnInitDialog() {
    CSetupPage::OnInitDialog();
    SetDlgItemText(kStatus, L"");
    if (ui::CWnd* warning = GetDlgItem(kWarning))
        warning->ShowWindow(ui::SW_HIDE);
    if (ui::CWnd* evacuate = GetDlgItem(kEvacuate))
        evacuate->ShowWindow((Model().a & C_Viscometer::kFlagAPolymer) ? ui::SW_SHOW : ui::SW_HIDE);
    // Must be set before the call below, because RefreshStatus returns at once without it.
    m_initialised = true;
    RefreshStatus();
    return true;
}

void CWashTube::OnDestroy() {
    // The procedures end while the window still exists, before the base class handles its
    // destruction.
    EndProcedures();
    m_initialised = false;
    CSetupPage::OnDestroy();
}

void CWashTube::EnableAll(bool on) {
    for (int id : {kDrain, kDry, kEvacuate, kPurge, kReleaseCup, kBeginWash, kBypass})
        if (ui::CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
}

// Does nothing while a procedure runs, because Toggle has then set the buttons and the status text
// comes from the action.
void CWashTube::RefreshStatus() {
    if (!m_initialised || !IsWindow() || Running())
        return;
    C_Viscometer& instrument = Viscometer();
    InstrumentStatus snapshot;
    instrument.GetStatusSnapshot(snapshot);
    bool busy = false, tray = false;
    {
        std::lock_guard lock(instrument.Data());
        const auto& flags = instrument.Data().busy;
        // A paused tray run does not count as busy, so a tube can be washed by hand during the
        // pause.
        busy = (flags[CMiniLXAction::kTrayRun] && !flags[CMiniLXAction::kTrayPaused]) ||
               flags[CMiniLXAction::kServiceView] || flags[CMiniLXAction::kServiceAction] ||
               flags[CMiniLXAction::kSensorTraining];
        tray = (instrument.Data().flagsA & C_Viscometer::kFlagAMotorTray) != 0;
    }
    // A motor tray needs no raised cup; other instruments are ready only when cupUp is set.
    const bool ready = !busy && (tray || snapshot.cupUp);
    ModuleResourceScope resources;
    if (ready) {
        SetDlgItemText(kStatus, ModuleString(kStrReady));
        // Toggle leaves the abort text on the button it started, and the idle texts come back here
        // after the run.
        SetDlgItemText(kBeginWash, ModuleString(kStrBeginWash));
        SetDlgItemText(kPurge, ModuleString(kStrPurge));
        SetDlgItemText(kEvacuate, ModuleString(kStrEvacuate));
    } else {
        // Busy with the cup up reads as in use. Otherwise the text asks for the cup, in the tray's
        // wording or the plain one, even if the instrument is busy as well.
        SetDlgItemText(kStatus, ModuleString(busy && snapshot.cupUp ? kStrInUse : tray ? kStrSlideCup : kStrInsertCup));
    }
    EnableAll(ready);
    if (ui::CWnd* release = GetDlgItem(kReleaseCup))
        release->ShowWindow(tray ? ui::SW_HIDE : ui::SW_SHOW);
}

// The flag decides the direction: clear starts the action with the context, set aborts it and
// leaves the context unread. The flag is not cleared here after an abort; that is left to
// actionFinished.
template <class Action>
void CWashTube::Toggle(std::unique_ptr<Action>& action, std::atomic<bool>& running, int button, unsigned idleText,
                       const std::wstring& context) {
    if (running) {
        action->abort();
        RefreshStatus();
        return;
    }
    // Set before begin, so that an actionFinished arriving early is not overwritten by a late
    // true, which would leave the page stuck as running.
    running = true;
    EnableAll(false);
    // Only the button that started the run stays usable, as its abort button. This also keeps a
    // second procedure from being started beside the first.
    if (ui::CWnd* control = GetDlgItem(button))
        control->EnableWindow(true);
    ModuleResourceScope resources;
    SetDlgItemText(button, ModuleString(kStrAbort));
    // The action is created on first use and kept for later runs, until EndProcedures deletes it.
    if (!action)
        action = Action::Create(Viscometer());
    try {
        action->begin(this, context);
    } catch (const ActionException&) {
        // Not started (the instrument is busy, say): the page stays as it was, nothing to report.
        running = false;
        EnableAll(true);
        SetDlgItemText(button, ModuleString(idleText));
    }
}

void CWashTube::OnPurge() {
    // The lines are asked for only when starting; a click during a purge must abort without a
    // dialog in between. Cancelling the dialog starts nothing.
    if (!m_purging) {
        PurgeLineSelect select((Model().b & C_Viscometer::kFlagBThreeSolvents) != 0, this);
        {
            ModuleResourceScope resources;
            if (select.DoModal() != ui::IDOK)
                return;
        }
        Toggle(m_purge, m_purging, kPurge, kStrPurge, std::to_wstring(select.Lines()));
        return;
    }
    Toggle(m_purge, m_purging, kPurge, kStrPurge, L"");
}

void CWashTube::actionStatus(std::wstring, std::wstring status) {
    // The tube state is fetched before the lock is taken, so the GUI thread never waits on
    // m_statusLock for that call.
    const std::uint8_t state = Viscometer().GetTubeStatus();
    {
        std::lock_guard lock(m_statusLock);
        // Only the latest status is kept: if two arrive before the message is handled, both
        // messages show the second.
        m_status = std::move(status);
        m_abortable = state != kTubeDraining && state != kTubeDrying;
    }
    // The controls change on the GUI thread.
    PostMessage(kStatusMessage);
}

// All three flags can be cleared without asking which action ended, since the page lets only one
// run at a time.
void CWashTube::actionFinished(std::wstring) { m_washing = m_purging = m_evacuating = false; }

// ---- CWashSvcVw ----

CWashSvcVw::CWashSvcVw(C_Viscometer& instrument, std::wstring actionName)
    : CConfigView(instrument, std::move(actionName), kTitle, kTimer, 500),
      m_page(std::make_shared<CWashTube>(instrument)) {
    // A close request for the frame does not pass through OnOK, so it gets its own answer: 1 while
    // a procedure runs, otherwise 0.
    onMessage(CChildFrame::kCloseRequestMessage,
              [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return m_page->Running() ? 1 : 0; });
}

bool CWashSvcVw::CreateView(CChildFrame* frame) {
    if (!LevelAllowsOpening(Viscometer(), ActionName(), kTitle))
        return false;
    if (!CConfigView::CreateView(frame))
        return false;
    {
        ModuleResourceScope resources;
        Button(ui::IDOK).SetWindowText(ModuleString(kStrDone));
    }
    HideCancelBtn();
    HideDefaultsBtn();
    HideSecurityBanner();
    // Called by hand once, so caption and buttons are right before the first real tick.
    OnTimer(kTimer);
    return true;
}

// The base class's handler is not called, so a tick does no more than these two updates.
void CWashSvcVw::OnTimer(ui::UINT_PTR id) {
    if (id != kTimer)
        return;
    UpdateWindowCaption();
    m_page->RefreshStatus();
}

void CWashSvcVw::OnOK() {
    if (m_page->Running()) {
        ui::MessageBeep(ui::MB_ICONHAND);
        return;
    }
    CConfigView::OnOK();
}

} // namespace MINI_LX
