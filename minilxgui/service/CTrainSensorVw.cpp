/*
 * Drives tube sensor training from a service form. The base view owns the action, the reply relay,
 * the lamps and the running and clearing states, while the two derived views supply the prompts,
 * the context text and the rule for enabling Start. Control goes from the Start button through
 * CanStart and BuildTrainingContext into the action, and comes back through posted messages to
 * OnActionBegin, OnActionStatus and OnActionEnd. Every tick takes one status snapshot that feeds
 * the lamps, the temperatures and the derived Refresh. Clearing the levels is a separate chain of
 * driver commands whose answers come through the relay.
 */
#include "minilxgui/service/CTrainSensorVw.h"

#include "appcore/dialogs/CNumEdit.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/views/GroupUi.h"
#include "minilx/actions/CTrainSensorAction.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/record/ViscometerData.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/service/CSetPowerLevelDlg.h"
#include "minilxgui/service/CTemperatureList.h"
#include "minilxgui/service/LampColours.h"
#include "minilxgui/service/ReplyRelay.h"
#include "minilxgui/views/StatusDisplay.h"
#include "platform/system/Format.h"
#include "platform/system/Messages.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/MessageBox.h"
#include "uictrls/HVXLED.h"
#include "viscocommon/ActionException.h"

#include <QWidget>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

// The lamp rows: voltages learned (green), opened and shorted (red); bit 0 is the bottom sensor.
constexpr int kLearnedLeds = 2509, kOpenedLeds = 2503, kShortedLeds = 2506;
// Only a service user may change the sensors' power level.
constexpr int kPowerLevelUserLevel = 100;
constexpr unsigned kStrColumnV = 3168, kStrColumnTP = 3169;

// The classic locale keeps a point as the decimal sign: 30 gives "30.00". A decimal comma from a
// user's locale would clash with the commas between the fields of the training context.
std::wstring Fixed2(double value) { return platform::format::formatW(std::locale::classic(), L"%.2f", value); }

// A firmware from 2.17 to below 2.22 with optical sensors: the prompts of a tray slid by hand.
bool OpticalWindow(C_Viscometer& instrument) {
    // Versions are compared as hundredths, so 217 and 221 pass while 216 and 222 do not.
    const int firmware = instrument.FirmwareHundredths();
    // The data record is itself the lock; it stays held until the return expression has read the
    // flags.
    std::lock_guard lock(instrument.Data());
    return firmware >= 217 && firmware < 222 && (instrument.Data().flagsB & C_Viscometer::kFlagBOpticalSensors);
}

bool Motorised(C_Viscometer& instrument) {
    std::lock_guard lock(instrument.Data());
    return (instrument.Data().flagsA & C_Viscometer::kFlagAMotorTray) != 0;
}

// Both Refresh methods use this as a gate: Start stays disabled while the temperature they test
// still holds the kNoOffset marker.
bool OffsetSet(C_Viscometer& instrument, double celsius) {
    return instrument.GetTemperatureOffset(instrument.TemperatureToOffsetIndex(celsius)) != ViscometerData::kNoOffset;
}

} // namespace

// ---- CTrainSensorVw ----

CTrainSensorVw::CTrainSensorVw(C_Viscometer& instrument, const std::wstring& actionName, unsigned templateId)
    : CServiceView(instrument, actionName, templateId, kStrTitle, 42, 0, L"miniLX.chm::/html/Training_sensors.htm") {
    onControl(kStart, ui::BN_CLICKED, [this] { OnStart(); });
    onControl(kClear, ui::BN_CLICKED, [this] { OnClearAllTrainingLevels(); });
    onControl(kPrewash, ui::BN_CLICKED, [this] { OnPrewashClicked(); });
    onControl(kTripPointsOnly, ui::BN_CLICKED, [this] { OnTripPointsOnlyClicked(); });
    onControl(kDone, ui::BN_CLICKED, [this] { OnDone(); });
    onMessage(kStatusMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        OnActionStatus();
        return 0;
    });
    onMessage(kBegunMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        OnActionBegin();
        return 0;
    });
    onMessage(kEndMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        OnActionEnd();
        return 0;
    });
    onMessage(kReplyMessage, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        OnCommandResponses();
        return 0;
    });
    // Training under way keeps the frame open; a pending clear only beeps.
    onMessage(38144, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        if (m_running || Clearing())
            ui::MessageBeep(ui::MB_ICONHAND);
        return m_running ? 1 : 0;
    });
}

CTrainSensorVw::~CTrainSensorVw() {
    // The action's worker calls this view: it is joined before the view's members go.
    m_action.reset();
}

// Takes the lock for m_clearing. m_running is read without it, as only OnActionBegin and
// OnActionEnd write it, and both run as handlers of posted messages.
bool CTrainSensorVw::Clearing() {
    std::lock_guard lock(m_lock);
    return m_clearing;
}

bool CTrainSensorVw::OnCreated() {
    // The relay needs the window handle, so it is made here and not in the constructor.
    m_replies = std::make_unique<ReplyRelay>(Viscometer(), GetSafeHwnd(), kReplyMessage);
    const int rows[3] = {kLearnedLeds, kOpenedLeds, kShortedLeds};
    for (int kind = 0; kind < 3; ++kind)
        for (int sensor = 0; sensor < 3; ++sensor) {
            // Slots and control ids both run by kind, then by sensor: the opened lamp of sensor 2
            // is slot 3 * 1 + 2 = 5 and control 2503 + 2 = 2505. ShowSensorsAndTemperatures relies
            // on the same order.
            auto& led = m_leds[std::size_t(3 * kind + sensor)];
            led = std::make_unique<HVXCMN::HVXLED>();
            led->SubclassDlgItem(rows[kind] + sensor, this);
            led->setColor(kind == 0 ? kGreen : kRed, kGrey);
        }
    // Must come before ShowPrompt, because the derived views load here the prompt texts that
    // ShowPrompt displays. The prewash box is ticked before it too, since it selects which prompt
    // is shown.
    InitControls();
    CheckDlgButton(kPrewash, 1);
    SetDlgItemText(kStart, ModuleString(kStrStart));
    ShowPrompt();
    return true;
}

void CTrainSensorVw::OnDestroy() {
    // The timer stops first, so that no tick reaches lamps or list controls that are being
    // released below.
    StopTimer();
    m_replies.reset(); // no answer reaches the view from now on
    m_action.reset();
    ReleaseControls();
    CServiceView::OnDestroy();
}

void CTrainSensorVw::OnTick() {
    UpdateCaption();
    InstrumentStatus status;
    // One snapshot serves both calls below, so the lamps and the state of the Start button are
    // judged from the same moment.
    Viscometer().GetStatusSnapshot(status);
    ShowSensorsAndTemperatures(status);
    Refresh(status);
}

void CTrainSensorVw::ShowSensorsAndTemperatures(const InstrumentStatus& status) {
    // Same order as the lamp rows, one bit per sensor. The shift binds tighter than the mask: an
    // open byte of 5 lights the opened lamps of sensors 0 and 2 and leaves sensor 1 dark.
    const std::uint8_t bytes[3] = {status.learned, status.open, status.shorted};
    for (int kind = 0; kind < 3; ++kind)
        for (int sensor = 0; sensor < 3; ++sensor)
            m_leds[std::size_t(3 * kind + sensor)]->setLED(bytes[kind] >> sensor & 1);
    const bool celsius = ShowsCelsius(Viscometer());
    SetDlgItemText(kTarget, TargetTemperatureText(status.targetTemperature, celsius));
    SetDlgItemText(kCurrent, LX_41::StatusTemperatureText(status.bathTemperature, celsius));
}

bool CTrainSensorVw::TrayIn(const InstrumentStatus& status) { return status.cupUp; }

// The values are bits, but the click handlers untick one box when the other is ticked, so clicking
// yields 0, 1 or 2 and not 3.
int CTrainSensorVw::Options() const {
    return (IsDlgButtonChecked(kPrewash) ? kOptionPrewash : 0) |
           (IsDlgButtonChecked(kTripPointsOnly) ? kOptionTripPointsOnly : 0);
}

void CTrainSensorVw::ShowPrompt() { SetDlgItemText(kStatus, Prompt(IsDlgButtonChecked(kPrewash) != 0)); }

bool CTrainSensorVw::ConfirmAbort() {
    ModuleResourceScope resources;
    return ui::AfxMessageBox(ModuleString(kStrConfirmAbort), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
}

bool CTrainSensorVw::CanStart() {
    // Only a run limited to the trip points depends on voltages learned earlier, so only that run
    // is checked. The user may still go ahead by answering Yes.
    if (!IsDlgButtonChecked(kTripPointsOnly) || AllLearned())
        return true;
    ModuleResourceScope resources;
    return ui::AfxMessageBox(ModuleString(kStrNotLearned), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
}

void CTrainSensorVw::OnStart() {
    if (m_running) {
        // Nothing is reset here after an abort: the button keeps its abort text and m_running
        // stays set until the action reports its end and OnActionEnd runs.
        if (ConfirmAbort() && m_action)
            m_action->abort();
        return;
    }
    if (!CanStart())
        return;
    // The action is made at the first start and kept for later runs until the view is destroyed.
    if (!m_action)
        m_action = CTrainSensorAction::Create(Viscometer());
    try {
        // The view is passed as the watcher that receives the action's notifications. m_running is
        // not set here but in OnActionBegin, so an exception from begin or from building the
        // context leaves no state to undo.
        m_action->begin(this, BuildTrainingContext());
    } catch (const ActionException&) {
        // a refused context, a busy instrument or no worker: the view stays idle
    }
}

void CTrainSensorVw::OnClearAllTrainingLevels() {
    ui::MessageBeep(ui::MB_ICONHAND);
    {
        ModuleResourceScope resources;
        if (ui::AfxMessageBox(ModuleString(kStrConfirmClear), ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
            return;
    }
    {
        // From here OnDone refuses to close the form, until the LS reply resets the flag in
        // OnCommandResponses.
        std::lock_guard lock(m_lock);
        m_clearing = true;
    }
    Viscometer().SendClearTrainingLevels(m_replies.get());
}

void CTrainSensorVw::OnCommandResponses() {
    // OnDestroy drops the relay, so this handler has to accept a null one.
    if (!m_replies)
        return;
    // A clear takes two round trips: the ZS reply triggers a query of the learned status, and only
    // the LS reply ends the clear. Other replies are ignored.
    for (const std::wstring& reply : m_replies->Take()) {
        if (reply == L"ZS") {
            Viscometer().QueryLearnedSensorStatus(m_replies.get());
        } else if (reply == L"LS") {
            {
                std::lock_guard lock(m_lock);
                // Makes the status message posted below refresh the training marks instead of
                // rewriting the status line.
                m_marks = true;
                m_clearing = false;
            }
            Post(kStatusMessage);
            Viscometer().QueryPowerLevel(nullptr); // the driver keeps the level it reads
        }
    }
}

// Posting returns at once. A sent message would make the worker wait for the GUI thread, which may
// itself be waiting to join that worker while the view is torn down. The message carries no data;
// the handlers read the members.
void CTrainSensorVw::Post(ui::UINT message) { platform::messages::postMessage(GetSafeHwnd(), message, 0, 0); }

void CTrainSensorVw::actionBegun(std::wstring) { Post(kBegunMessage); }

void CTrainSensorVw::actionStatus(std::wstring context, std::wstring status) {
    {
        std::lock_guard lock(m_lock);
        // These two contexts report a change in the sensor marks, so their text is dropped. For
        // the others only the latest text is kept: if two arrive before the window handles the
        // first message, both messages show the second text.
        if (context == CTrainSensorAction::kLearned || context == CTrainSensorAction::kAdjusted) {
            m_marks = true;
        } else {
            m_statusText = std::move(status);
            m_marks = false;
        }
    }
    Post(kStatusMessage);
}

void CTrainSensorVw::actionFinished(std::wstring) { Post(kEndMessage); }

void CTrainSensorVw::OnActionStatus() {
    bool marks = false;
    std::wstring text;
    {
        // The state is copied out under the lock and shown after it is released, so a worker
        // reporting status does not wait for the controls to be redrawn.
        std::lock_guard lock(m_lock);
        marks = m_marks;
        m_marks = false;
        text = m_statusText;
    }
    if (marks)
        OnMarksChanged();
    else
        SetDlgItemText(kStatus, text);
}

void CTrainSensorVw::OnActionBegin() {
    m_running = true;
    // Start is left out on purpose of this list: it stays usable as the abort button.
    for (int id : {kPrewash, kTripPointsOnly, kClear, kDone})
        EnableControl(id, false);
    for (int id : TrainingLockedControls())
        EnableControl(id, false);
    ModuleResourceScope resources;
    SetDlgItemText(kStart, ModuleString(kStrAbort));
}

void CTrainSensorVw::OnActionEnd() {
    m_running = false;
    for (int id : {kPrewash, kTripPointsOnly, kClear, kDone})
        EnableControl(id, true);
    for (int id : TrainingLockedControls())
        EnableControl(id, true);
    // Puts the boxes back to how the form opens, prewash on and trip points only off, which is the
    // state that Prompt(true) below describes.
    CheckDlgButton(kPrewash, 1);
    CheckDlgButton(kTripPointsOnly, 0);
    ModuleResourceScope resources;
    SetDlgItemText(kStart, ModuleString(kStrStart));
    SetDlgItemText(kStatus, Prompt(true));
    // Does nothing in the base class; the low-temperature view reads its V and TP marks again.
    OnMarksChanged();
}

void CTrainSensorVw::OnPrewashClicked() {
    // Only ticking clears the other box. Unticking prewash may leave both off, which gives option
    // value 0.
    if (IsDlgButtonChecked(kPrewash))
        CheckDlgButton(kTripPointsOnly, 0);
    ShowPrompt();
}

void CTrainSensorVw::OnTripPointsOnlyClicked() {
    if (IsDlgButtonChecked(kTripPointsOnly)) {
        CheckDlgButton(kPrewash, 0);
        SetDlgItemText(kStatus, Prompt(false));
    } else {
        // With the box unticked this just shows the prompt that matches the prewash box.
        OnPrewashClicked();
    }
}

void CTrainSensorVw::OnDone() {
    if (m_running || Clearing()) {
        ui::MessageBeep(ui::MB_ICONHAND);
        return;
    }
    CloseFrame();
}

// ---- CStandardTrainSensorVw ----

CStandardTrainSensorVw::CStandardTrainSensorVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CTrainSensorVw(instrument, actionName, 3021) {
    onControl(kPowerLevel, ui::BN_CLICKED, [this] {
        ModuleResourceScope resources;
        CSetPowerLevelDlg dialog(Viscometer(), this);
        dialog.DoModal();
    });
}

unsigned CStandardTrainSensorVw::PromptId(bool motorised, bool opticalWindow, bool prewash) {
    // On a motorised tray the prewash choice does not change the prompt. On a hand-moved tray the
    // optical window forces 702 even without prewash, so 700 is left for neither condition.
    if (motorised)
        return opticalWindow ? 703 : 701;
    return prewash || opticalWindow ? 702 : 700;
}

std::wstring CStandardTrainSensorVw::Prompt(bool prewash) const { return m_prompts[prewash ? 1 : 0]; }

void CStandardTrainSensorVw::InitControls() {
    const bool motorised = Motorised(Viscometer()), optical = OpticalWindow(Viscometer());
    for (int prewash = 0; prewash < 2; ++prewash)
        m_prompts[prewash] = ModuleString(PromptId(motorised, optical, prewash != 0));
}

std::wstring CStandardTrainSensorVw::BuildTrainingContext() {
    // With prewash ticked the text is "0,1,1", with trip points only it is "0,1,2".
    return platform::format::formatW(std::locale::classic(), L"0,1,%d", Options());
}

bool CStandardTrainSensorVw::AllLearned() { return Viscometer().IsSensorLearnedAt(Viscometer().GetTargetTemperature()); }

void CStandardTrainSensorVw::Refresh(const InstrumentStatus& status) {
    // The whole status byte must equal the ready value, so any further bit blocks the start. The
    // tray position counts only while prewash is ticked.
    const bool ready = status.instrumentStatus == C_Viscometer::kStatusReady &&
                       OffsetSet(Viscometer(), status.targetTemperature) &&
                       !(IsDlgButtonChecked(kPrewash) && !TrayIn(status));
    // While training runs the button must stay enabled whatever the status, because it is then the
    // way to abort.
    EnableControl(kStart, Running() || ready);
    ShowControl(kPowerLevel, Viscometer().FirmwareHundredths() >= 211 &&
                                 Viscometer().Services().userLevel() == kPowerLevelUserLevel);
}

// ---- CLTTrainSensorVw ----

CLTTrainSensorVw::CLTTrainSensorVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CTrainSensorVw(instrument, actionName, 7003) {
    onControl(kWashTemperature, ui::BN_CLICKED, [this] {
        if (!Running())
            ShowPrompt();
    });
}

// Defined here because the header only forward-declares the types held by the unique_ptr members;
// they are complete in this file.
CLTTrainSensorVw::~CLTTrainSensorVw() = default;

std::wstring CLTTrainSensorVw::Prompt(bool prewash) const {
    return ModuleString(kStrEnterTemperatures) + m_prompts[prewash ? 1 : 0];
}

void CLTTrainSensorVw::InitControls() {
    m_list = std::make_unique<CTemperatureList>(Viscometer());
    m_list->SubclassDlgItem(CTemperatureList::kId, this);
    ui::CRect client;
    m_list->GetClientRect(&client);
    // Integer division, less one pixel per column: a client width of 302 gives 302 / 3 - 1 = 99,
    // so the three columns take 297 and fit without overflowing.
    const int width = client.Width() / 3 - 1;
    m_list->InsertColumn(0, L"", ui::LVCFMT_LEFT, width);
    m_list->InsertColumn(1, ModuleString(kStrColumnV), ui::LVCFMT_CENTER, width);
    m_list->InsertColumn(2, ModuleString(kStrColumnTP), ui::LVCFMT_CENTER, width);
    // The last row is treated throughout as the add row and not as a temperature, so it has to
    // exist before the list is used.
    m_list->AppendAddRow();

    m_soakTime = std::make_unique<CNumEdit>(4, 0, -0.1, 5000.1);
    m_soakTime->SubclassDlgItem(kSoakTime, this);
    m_soakSpin = std::make_unique<ui::CSpinButtonCtrl>();
    m_soakSpin->SubclassDlgItem(kSoakSpin, this);
    m_soakSpin->SetRange(0, 5000);
    // BuildTrainingContext takes the soak time from the spin position, not from the edit text, so
    // both start at 120, the same value as its fallback.
    m_soakSpin->SetPos(120);
    SetDlgItemText(kSoakTime, L"120");

    const bool motorised = Motorised(Viscometer());
    m_prompts[0] = ModuleString(motorised ? 701 : 700);
    m_prompts[1] = ModuleString(motorised ? 701 : 702);
    RefreshTrainingMarks();
}

// Frees the controls in reverse order of creation and leaves null pointers, which the methods that
// use the list or the spin test for.
void CLTTrainSensorVw::ReleaseControls() {
    m_soakSpin.reset();
    m_soakTime.reset();
    m_list.reset();
}

std::vector<int> CLTTrainSensorVw::TrainingLockedControls() const {
    return {kWashTemperature, CTemperatureList::kId, kSoakTime, kSoakSpin};
}

// The wash temperature goes first, ahead of the list. AllLearned and the context text both use
// this result, so the question before a start covers the same temperatures as the run.
std::vector<double> CLTTrainSensorVw::TrainingTemperatures() {
    std::vector<double> temperatures;
    if (IsDlgButtonChecked(kWashTemperature))
        temperatures.push_back(kWashCelsius);
    if (m_list)
        for (double celsius : m_list->Temperatures())
            temperatures.push_back(celsius);
    return temperatures;
}

std::wstring CLTTrainSensorVw::ListTemperatures() {
    std::wstring text;
    // Every entry ends with a bar, the last one too: the wash temperature and a row of 20 give
    // "30.00|20.00|".
    for (double celsius : TrainingTemperatures())
        text += Fixed2(celsius) + L'|';
    return text;
}

std::wstring CLTTrainSensorVw::BuildTrainingContext() {
    // The list follows the last comma: prewash, a soak time of 120 and the temperatures 30 and 20
    // give "0,0,1,120,30.00|20.00|".
    return platform::format::formatW(std::locale::classic(), L"0,0,%d,%d,", Options(),
                                     m_soakSpin ? m_soakSpin->GetPos() : 120) +
           ListTemperatures();
}

bool CLTTrainSensorVw::AllLearned() {
    // With no temperature chosen the loop does not run and the result is true; Refresh keeps Start
    // disabled in that case through SomethingToTrain.
    for (double celsius : TrainingTemperatures())
        if (!Viscometer().IsSensorLearnedAt(celsius))
            return false;
    return true;
}

bool CLTTrainSensorVw::SomethingToTrain() {
    return IsDlgButtonChecked(kWashTemperature) || (m_list && !m_list->Temperatures().empty());
}

void CLTTrainSensorVw::RefreshTrainingMarks() {
    const auto mark = [&](bool yes) { return ModuleString(yes ? kStrYes : kStrNo); };
    SetDlgItemText(kWashVoltages, mark(Viscometer().IsSensorLearnedAt(kWashCelsius)));
    SetDlgItemText(kWashTripPoints, mark(Viscometer().IsSensorAdjustedAt(kWashCelsius)));
    if (!m_list)
        return;
    const bool celsius = m_list->Celsius();
    // Stops before the add row. A row whose text does not read as a number keeps its marks as they
    // are.
    for (int row = 0; row + 1 < m_list->GetItemCount(); ++row) {
        double typed = 0;
        if (!platform::numbers::fromUserText(m_list->GetItemText(row, 0), typed))
            continue;
        // The driver is asked in degrees Celsius: a row typed as 68 in Fahrenheit becomes (68 -
        // 32) / 1.8 = 20.
        const double at = celsius ? typed : (typed - 32) / 1.8;
        m_list->SetItemText(row, 1, mark(Viscometer().IsSensorLearnedAt(at)));
        m_list->SetItemText(row, 2, mark(Viscometer().IsSensorAdjustedAt(at)));
    }
}

void CLTTrainSensorVw::Refresh(const InstrumentStatus& status) {
    const std::uint8_t flags = status.instrumentStatus;
    const bool tripPointsOnly = IsDlgButtonChecked(kTripPointsOnly) != 0;
    const bool washChosen = IsDlgButtonChecked(kWashTemperature) != 0;
    // The wash temperature's offset gates the whole form: without it the wash box and the list are
    // disabled and emptied.
    if (OffsetSet(Viscometer(), kWashCelsius)) {
        if (!Running()) {
            EnableControl(kWashTemperature, true);
            EnableControl(CTemperatureList::kId, true);
            // Decides whether the status names replace the prompt. With only list temperatures
            // chosen and the bath equilibrating, the prompt stays, in line with the start
            // condition below, which accepts that state.
            const bool waiting = flags != C_Viscometer::kStatusEquilibrating && flags != 4;
            if (flags != C_Viscometer::kStatusReady && SomethingToTrain() && (tripPointsOnly || washChosen || waiting))
                SetDlgItemText(kStatus, C_Viscometer::FormatBitNames(flags));
            else
                ShowPrompt();
        }
    } else {
        EnableControl(kWashTemperature, false);
        // Unticked as well as disabled, since TrainingTemperatures and SomethingToTrain read the
        // tick and not the enabled state.
        CheckDlgButton(kWashTemperature, 0);
        EnableControl(CTemperatureList::kId, false);
        // Deletes from the top until one row is left, which keeps the add row at the end: four
        // rows take three deletions.
        if (m_list)
            while (m_list->GetItemCount() > 1)
                m_list->DeleteItem(0);
        if (!Running())
            SetDlgItemText(kStatus, ModuleString(kStrWashFirst));
    }
    if (Running()) {
        EnableControl(kStart, true);
        return;
    }
    // A run over list temperatures alone may start while the bath is still equilibrating; one that
    // includes the wash temperature or is limited to the trip points needs the ready state.
    const bool state = flags == C_Viscometer::kStatusReady ||
                       (flags == C_Viscometer::kStatusEquilibrating && !tripPointsOnly && !washChosen);
    // List temperatures need the wash temperature trained already or included in this run, where
    // it comes first.
    const bool washTrained = Viscometer().IsSensorTrainedAt(kWashCelsius) || IsDlgButtonChecked(kWashTemperature);
    EnableControl(kStart, state && !(IsDlgButtonChecked(kPrewash) && !TrayIn(status)) && SomethingToTrain() &&
                              washTrained);
}

// ---- CTrainSensorSvc ----

namespace {

// The model decides the view when the form is opened. On success the caller gets the view; on
// failure it gets null and has nothing to free.
ui::CView* MakeTrainingView(C_Viscometer& instrument, const std::wstring& name, CChildFrame* frame) {
    CTrainSensorVw* view = nullptr;
    if (instrument.IsLowTemperature())
        view = new CLTTrainSensorVw(instrument, name);
    else
        view = new CStandardTrainSensorVw(instrument, name);
    if (view->CreateView(frame))
        return view;
    if (!view->IsWindow())
        delete view; // otherwise the view goes with its window
    return nullptr;
}

} // namespace

CTrainSensorSvc::CTrainSensorSvc(C_Viscometer& instrument)
    : CServiceViewAction(instrument, CTrainSensorVw::kStrTitle, L"Train Sensors Service", MakeTrainingView) {}

} // namespace MINI_LX
