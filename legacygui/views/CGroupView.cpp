/*
 * Shows a viscometer group as one status column per instrument position and turns the button
 * presses into calls on the whole group. Create builds the columns, registers the view as a
 * monitor of the instrument manager and starts the timer that keeps the buttons in step with the
 * trays. Status news reaches a column as a message carrying its position, and the handlers set in
 * the constructor pass it on. OnDestroy undoes the registration and the timer and detaches the
 * columns, while the destructor repeats only the removal of the monitor.
 */
#include "legacygui/views/CGroupView.h"

#include "legacygui/views/CInstrStatusPane.h"
#include "legacygui/views/GroupUi.h"

#include "appcore/common/CoreHelp.h"
#include "appcore/common/EntryPoints.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "legacy/actions/CTrayViscometer.h"
#include "platform/ui/CControlBar.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Keyboard.h"

#include <QWidget>

namespace ui = platform::ui;

namespace LX_41 {

namespace {
constexpr unsigned kViewHintString = 354, kViewCloseQuestion = 375;
constexpr ui::UINT kViewTimerPeriod = 500;
constexpr int kViewButtons[] = {CGroupView::kRun, CGroupView::kPause, CGroupView::kResume, CGroupView::kAbort,
                            CGroupView::kWash};
} // namespace

CGroupView::CGroupView(ViscometerGroup& group, const char* templateModule, ui::UINT templateId)
    : CFormView(templateId), m_group(group), m_templateModule(templateModule) {
    // Wraps each button's action so that the form takes the focus back from the pressed button
    // first; the action may end with that very button disabled.
    const auto command = [this](int id, auto act) {
        onCommand(id, [this, act] {
            SetFocus();
            act();
        });
    };
    // Run and Wash refresh the buttons at once. Pause, Resume and Abort leave that to the next
    // timer tick, up to about half a second later.
    command(kRun, [this] {
        m_group.executeTrays(FrameWatcher());
        UpdateButtons();
    });
    command(kWash, [this] {
        m_group.washTrays(FrameWatcher());
        UpdateButtons();
    });
    command(kPause, [this] { m_group.pauseTrays(); });
    command(kResume, [this] { m_group.resumeTrays(); });
    command(kAbort, [this] { m_group.abortTrays(); });
    // The word parameter is the column's position. pane() gives null for a position out of range,
    // and the message is then ignored.
    onMessage(CInstrStatusPane::kRefreshStatus, [this](ui::WPARAM position, ui::LPARAM) -> ui::LRESULT {
        if (GroupStatusPane* p = pane(int(position)))
            p->RefreshStatus();
        return 0;
    });
    onMessage(CInstrStatusPane::kShowTrayText, [this](ui::WPARAM position, ui::LPARAM tray) -> ui::LRESULT {
        if (GroupStatusPane* p = pane(int(position)))
            p->ShowTrayStatusText(int(tray));
        return 0;
    });
    onMessage(CChildFrame::kCloseRequestMessage, [this](ui::WPARAM w, ui::LPARAM) { return CloseQuery(w); });
    onMessage(CChildFrame::kViewActivatedMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowViewChrome(*this, false, HintText());
        return 0;
    });
    onMessage(ui::WM_COMMANDHELP,
              [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return ShowGroupHelp(m_group, HelpTopic()); });
}

std::wstring CGroupView::HintText() { return ViewString(kViewHintString); }

// The inverse of PositionOfTray: position 3 asks for tray 6, and trays 6 and 7 both map back to
// position 3. A derived view with another number of trays per instrument has to override both
// together.
ViscometerInstrument* CGroupView::InstrumentAt(int position) { return GroupInstrument(m_group, 2 * position); }

// Called from Create and not from the constructor, so a derived class's override takes effect. The
// instrument may be null for an empty place; the cast then yields null and the pane starts without
// one.
std::unique_ptr<GroupStatusPane> CGroupView::MakePane(ViscometerInstrument* instrument, int position) {
    // An empty place bears the group's model (the template's is the TLX-41's).
    SetDlgItemText(CInstrStatusPane::kFirstId + CInstrStatusPane::kIdStep * position + CInstrStatusPane::Title,
                   m_group.getType());
    return std::make_unique<CInstrStatusPane>(dynamic_cast<CTrayViscometer*>(instrument), *this, position);
}

// The group frame deletes its views; one deleted before its window is destroyed (the frame deleted
// without being closed) hears no destroy message and must not stay a monitor.
CGroupView::~CGroupView() { StopMonitoring(); }

// An index of -1 means not registered. Resetting it makes a second call harmless, as when the
// destructor follows OnDestroy, and it is reset even if the manager no longer exists.
void CGroupView::StopMonitoring() {
    if (m_monitorIndex >= 0) {
        if (InstrumentManager* manager = GetInstrumentManager())
            manager->removeMonitor(m_monitorIndex);
        m_monitorIndex = -1;
    }
}

bool CGroupView::Create(ui::CWnd* parentFrame, int id, ui::DWORD style, const ui::CRect& rect) {
    {
        // The scope covers both the form's creation and the panes, so the module's resources are
        // in force for both, and it ends before the view is registered. A failed creation returns
        // with no monitor or timer to undo.
        ViewResourceScope resources(m_templateModule);
        // The second view waits hidden until the frame switches to it.
        if (!CFormView::Create(parentFrame, id, (style | ui::WS_CHILD) & ~ui::WS_VISIBLE, rect))
            return false;
        const int positions = m_group.getMaxViscometerCount();
        for (int i = 0; i < positions; ++i)
            m_panes.push_back(MakePane(InstrumentAt(i), i));
    }
    // Registered only after the panes exist, so onArrayChanged finds one for each position.
    if (InstrumentManager* manager = GetInstrumentManager())
        m_monitorIndex = manager->addMonitor(this);
    // SetTimer returns zero on failure; OnDestroy kills the timer only if it was started.
    m_timer = SetTimer(kTimerId, kViewTimerPeriod) != 0;
    UpdateButtons();
    return true;
}

GroupStatusPane* CGroupView::pane(int position) const {
    return position >= 0 && position < int(m_panes.size()) ? m_panes[std::size_t(position)].get() : nullptr;
}

// The frame, and not this view, is handed to the group as the watcher. The result is null if the
// parent frame is not a TrayWatcher.
TrayWatcher* CGroupView::FrameWatcher() { return dynamic_cast<TrayWatcher*>(GetParentFrame()); }

// If one of the buttons is missing from the form, none is changed.
void CGroupView::UpdateButtons() {
    for (int id : kViewButtons)
        if (!GetDlgItem(id))
            return;
    const bool run = m_group.trayAvailableToRun(), resume = m_group.trayAvailableToResume();
    GetDlgItem(kRun)->EnableWindow(run);
    GetDlgItem(kAbort)->EnableWindow(m_group.trayAvailableToAbort());
    GetDlgItem(kPause)->EnableWindow(m_group.trayAvailableToPause());
    GetDlgItem(kResume)->EnableWindow(resume);
    // Washing is offered whenever a tray could run or resume, so with only a paused tray available
    // Run is grey while Wash stays enabled.
    GetDlgItem(kWash)->EnableWindow(run || resume);
}

// Tray 5 belongs to position 2. A text for a position without a pane or an instrument is dropped.
void CGroupView::sampleStatus(int tray, int, std::wstring status) {
    GroupStatusPane* p = pane(PositionOfTray(tray));
    if (p && p->HasInstrument())
        p->SetTrayStatusText(tray, std::move(status));
}

// An occupied column only refreshes its titles and keeps its instrument; an empty one takes the
// instrument now found at its position. No columns are added here, as their number is fixed in
// Create.
void CGroupView::onArrayChanged(ViscometerGroupArray*) {
    for (int i = 0; i < int(m_panes.size()); ++i) {
        if (m_panes[std::size_t(i)]->HasInstrument())
            m_panes[std::size_t(i)]->UpdateTitles();
        else if (ViscometerInstrument* found = InstrumentAt(i))
            m_panes[std::size_t(i)]->TakeInstrument(found);
    }
}

// Zero lets the window close and one keeps it open.
ui::LRESULT CGroupView::CloseQuery(ui::WPARAM reason) {
    if (reason == CChildFrame::kProgramCloses)
        return 0; // the program asks about its trays and aborts them itself
    return MayCloseGroupWindow(m_group, kViewCloseQuestion) ? 0 : 1;
}

void CGroupView::OnTimer(ui::UINT_PTR id) {
    if (id == kTimerId)
        UpdateButtons();
    else
        CFormView::OnTimer(id);
}

void CGroupView::OnSize(ui::UINT type, int cx, int cy) {
    CFormView::OnSize(type, cx, cy);
    ui::CWnd* frame = GetDlgItem(kFrame);
    if (!frame || cx <= 0 || cy <= 0)
        return;
    // The form is centred in a view larger than it; every control keeps its place relative to the
    // invisible frame around them all.
    ui::CRect outline;
    frame->GetWindowRect(&outline);
    ScreenToClient(&outline);
    // With an outline 800 wide, a view 1000 wide gives a left edge of 100. At 820 the 20-pixel
    // margins no longer fit, so the left edge stays at 20 and the form runs past the right side.
    const int left = outline.Width() + 40 < cx ? (cx - outline.Width()) / 2 : 20;
    const int top = outline.Height() + 40 < cy ? (cy - outline.Height()) / 2 : 20;
    // The shift is measured from where the frame stands now, and the frame moves with the other
    // controls, so repeated calls do not add up.
    const int dx = left - outline.left, dy = top - outline.top;
    if (dx == 0 && dy == 0)
        return;
    // Only direct children are moved; nested widgets follow their parents and would otherwise
    // shift twice.
    for (QWidget* child : widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        child->move(child->x() + dx, child->y() + dy);
}

bool CGroupView::PreTranslateMessage(ui::MSG& msg) {
    // GetKeyState is negative while a key is down, so combinations with Ctrl skip the scrolling
    // and go to the base class.
    if (msg.message == ui::WM_KEYDOWN && ui::GetKeyState(ui::VK_CONTROL) >= 0) {
        struct Scroll {
            ui::UINT key, message, code;
        };
        static constexpr Scroll kScrolls[] = {
            {ui::VK_PRIOR, ui::WM_VSCROLL, ui::SB_PAGEUP},  {ui::VK_NEXT, ui::WM_VSCROLL, ui::SB_PAGEDOWN},
            {ui::VK_HOME, ui::WM_HSCROLL, ui::SB_LEFT},     {ui::VK_END, ui::WM_HSCROLL, ui::SB_RIGHT},
            {ui::VK_LEFT, ui::WM_HSCROLL, ui::SB_LINELEFT}, {ui::VK_UP, ui::WM_VSCROLL, ui::SB_LINEUP},
            {ui::VK_RIGHT, ui::WM_HSCROLL, ui::SB_LINERIGHT}, {ui::VK_DOWN, ui::WM_VSCROLL, ui::SB_LINEDOWN}};
        for (const Scroll& scroll : kScrolls)
            if (msg.wParam == scroll.key) {
                // Returning true ends the key's handling here, so the focused control does not act
                // on it as well.
                SendMessage(scroll.message, scroll.code, 0);
                return true;
            }
    }
    return CFormView::PreTranslateMessage(msg);
}

// The panes are detached but stay in m_panes, so pane() still returns them until the view is
// deleted.
void CGroupView::OnDestroy() {
    StopMonitoring();
    if (m_timer)
        KillTimer(kTimerId);
    // No driver reaches a pane once the window is gone.
    for (auto& p : m_panes)
        p->Detach();
    CFormView::OnDestroy();
}

} // namespace LX_41
