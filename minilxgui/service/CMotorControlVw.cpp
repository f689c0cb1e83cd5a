/*
 * Runs one motor action at a time: Start builds a demo or move action and passes this view to it
 * as its watcher. The action's callbacks do no more than post window messages, so the running
 * flag, the button texts and the manual-control hold change in the message handlers. The status
 * text is the one value handed across, under m_textLock. Between messages the tick works out from
 * the busy flags, the user level and the two check boxes which controls can be used.
 */
#include "minilxgui/service/CMotorControlVw.h"

#include "legacy/driver/IViscometerServices.h"
#include "minilx/actions/CMotorControlAction.h"
#include "minilx/actions/CMotorDemoAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/system/Messages.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ActionException.h"

namespace MINI_LX {

namespace ui = platform::ui;

namespace {
// The order matters: a text's index in the list is the height number that OnStart puts into the
// move context.
constexpr unsigned kHeightTexts[] = {34002, 34003, 34004}; // down, middle, up
// OnTick compares for equality, so a user at another level, even a higher one, does not see the
// demo box.
constexpr int kServiceLevel = 100;
} // namespace

CMotorControlVw::CMotorControlVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, 7002, 596, 55, 0, L"miniLX.chm::/html/General_configuration.htm") {
    onControl(kStart, ui::BN_CLICKED, [this] { OnStart(); });
    onCommand(ui::IDOK, [this] {
        if (!m_running)
            CloseFrame();
    });
    onMessage(kBegun, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        OnActionBegin();
        return 0;
    });
    onMessage(kStatusText, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        OnActionStatus();
        return 0;
    });
    onMessage(kFinished, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        OnActionEnd();
        return 0;
    });
    // A motion under way keeps the frame open.
    onMessage(38144, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        if (!m_running)
            return 0;
        ui::MessageBeep(ui::MB_ICONHAND);
        return 1;
    });
}

CMotorControlVw::~CMotorControlVw() {
    // The action's worker calls this view: it is joined before the view's members go.
    m_action.reset();
}

std::wstring CMotorControlVw::MoveContext(bool home, int position, int height) {
    // Position 3 at height index 2 gives "0,2,2,0", as the context counts positions from 0; homing
    // gives "0,-1,0,0" whatever the position and height are.
    return platform::format::formatW(std::locale::classic(), L"0,%d,%d,0", home ? -1 : position - 1, home ? 0 : height);
}

bool CMotorControlVw::OnCreated() {
    int positions = 10;
    {
        std::lock_guard lock(Viscometer().Data());
        positions = Viscometer().Data().traySize;
    }
    m_spin = std::make_unique<ui::CSpinButtonCtrl>();
    m_spin->SubclassDlgItem(kSpin, this);
    m_spin->SetRange(1, positions);
    m_spin->SetPos(1);
    SetDlgItemText(kPosition, L"1");
    if (auto* heights = dynamic_cast<ui::CComboBox*>(GetDlgItem(kHeight))) {
        for (unsigned id : kHeightTexts)
            heights->AddString(ModuleString(id));
        heights->SetCurSel(0);
    }
    SetDlgItemText(kStart, ModuleString(kStrStart));
    SetDlgItemText(kStatus, ModuleString(kStrPrompt));
    return true;
}

void CMotorControlVw::OnDestroy() {
    // This only asks the action to stop; the wait for its worker comes with the reset in the
    // destructor.
    if (m_action)
        m_action->abort();
    ReleaseManualControl();
    CServiceView::OnDestroy();
}

void CMotorControlVw::OnTick() {
    UpdateCaption();
    InstrumentStatus status;
    Viscometer().GetStatusSnapshot(status);
    int positions = 10;
    std::array<std::uint8_t, 7> busy{};
    {
        std::lock_guard lock(Viscometer().Data());
        positions = Viscometer().Data().traySize;
        busy = Viscometer().Data().busy;
    }
    // The reported position counts from 0: on a tray of 10 the values 0 to 9 are known places, and
    // 10 or more ticks the home box at each refresh.
    if (status.trayPosition > positions - 1)
        CheckDlgButton(kHome, 1); // at no known position: only homing makes sense
    const bool service = Viscometer().Services().userLevel() == kServiceLevel;
    if (!service)
        CheckDlgButton(kDemo, 0);
    ShowControl(kDemo, service);
    const bool demo = IsDlgButtonChecked(kDemo) != 0, home = IsDlgButtonChecked(kHome) != 0;
    // During a motion these controls are left alone; the first tick after OnActionEnd, which
    // disables them, gives them back.
    if (!m_running) {
        EnableControl(kHome, !demo);
        for (int id : {kPosition, kSpin, kHeight})
            EnableControl(id, !demo && !home);
    }
    // A paused tray run does not count here, so the tray can be moved by hand during the pause.
    const bool trayRuns = busy[CMiniLXAction::kTrayRun] && !busy[CMiniLXAction::kTrayPaused];
    // While an action runs the button means abort, so it must stay usable even though the busy
    // flags would block a start.
    EnableControl(kStart, m_running || !(trayRuns || busy[CMiniLXAction::kServiceAction] ||
                                         busy[CMiniLXAction::kSensorTraining]));
}

void CMotorControlVw::OnStart() {
    if (m_running) {
        // m_running stays true after the abort until the finished message arrives, so the button
        // cannot start a second motion in between.
        if (m_action)
            m_action->abort();
        return;
    }
    m_action.reset();
    std::wstring context;
    if (IsDlgButtonChecked(kDemo)) {
        m_action = CMotorDemoAction::Create(Viscometer());
    } else {
        m_action = CMotorControlAction::Create(Viscometer());
        int height = 0;
        if (auto* heights = dynamic_cast<ui::CComboBox*>(GetDlgItem(kHeight)))
            height = std::max(0, heights->GetCurSel());
        context = MoveContext(IsDlgButtonChecked(kHome) != 0, m_spin->GetPos(), height);
    }
    if (!m_action)
        return; // no motorised tray
    try {
        m_action->begin(this, context);
    } catch (const ActionException&) {
        // a refused context, a busy instrument or no worker: the view stays idle
    }
}

void CMotorControlVw::Post(ui::UINT message) { platform::messages::postMessage(GetSafeHwnd(), message, 0, 0); }

void CMotorControlVw::actionBegun(std::wstring) { Post(kBegun); }

void CMotorControlVw::actionStatus(std::wstring, std::wstring status) {
    {
        std::lock_guard lock(m_textLock);
        // The text is stored before the message is posted, so the handler finds it there. Quick
        // successive reports overwrite each other, and a later handler may show the same newest
        // text again.
        m_statusText = std::move(status);
    }
    Post(kStatusText);
}

void CMotorControlVw::actionFinished(std::wstring) { Post(kFinished); }

void CMotorControlVw::OnActionBegin() {
    m_running = true;
    SetDlgItemText(kStart, ModuleString(kStrAbort));
    EnableControl(ui::IDOK, false);
    HoldManualControl();
}

void CMotorControlVw::OnActionStatus() {
    std::wstring text;
    {
        // The text is copied so that the lock is free again before the control is changed, and a
        // reporting worker never waits for the window.
        std::lock_guard lock(m_textLock);
        text = m_statusText;
    }
    SetDlgItemText(kStatus, text);
}

void CMotorControlVw::OnActionEnd() {
    m_running = false;
    SetDlgItemText(kStart, ModuleString(kStrStart));
    EnableControl(ui::IDOK, true);
    SetDlgItemText(kStatus, ModuleString(kStrPrompt));
    for (int id : {kHome, kPosition, kSpin, kHeight})
        EnableControl(id, false); // until the next tick
    ReleaseManualControl();
}

} // namespace MINI_LX
