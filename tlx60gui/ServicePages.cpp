/*
 * Runs four service dialogs: moving the motors, calibrating the bath temperature, training the
 * tube sensors and washing a tube. A button handler queues its actions in running order, calls
 * startSequence(), and changes the buttons only if that returns true. OnSequenceFinished() resets
 * the status line, and RefreshControls() reads the instrument's current status to decide what may
 * be pressed. On the motor, training and wash pages the start button doubles as the stop button.
 * The views at the end give their base class a function that makes the matching page, and the
 * power level dialog edits a parameter of the training action itself.
 */
#include "tlx60gui/ServicePages.h"

#include "tlx60gui/ModuleSettings.h"

#include "tlx60/actions/ClearTemperatureOffsetAction.h"
#include "tlx60/actions/HomeTrayAction.h"
#include "tlx60/actions/PreheatArmPositionAction.h"
#include "tlx60/actions/SetSensorTripPointsAction.h"
#include "tlx60/actions/TemperatureCalibrationAction.h"
#include "tlx60/actions/TrainSensorsAction.h"
#include "tlx60/actions/TrayPositionAction.h"
#include "tlx60/actions/WashTubeAction.h"
#include "tlx60/driver/IMicroControllerOptionsProvider.h"

#include "appcore/dialogs/CNumEdit.h"
#include "framework/IAction.h"
#include "framework/IConfigParameter.h"
#include "framework/IConfigurable.h"
#include "framework/IConvertibleParameter.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/ITubeSensorStatus.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "uictrls/HVXLED.h"
#include "utilities/ConvertToCelsius.h"

#include <cmath>
#include <locale>

namespace ui = platform::ui;

namespace TLX60 {

namespace {

constexpr unsigned kFahrenheitUnit = 103;
constexpr unsigned kFalseText = 300;
constexpr unsigned kTrueText = 301;
constexpr unsigned kClearOffsetQuestion = 34004;
constexpr unsigned kReferenceOutOfRange = 34005;
constexpr unsigned kServiceLevelNeeded = 34006;

// The bath reports this tray status code while it waits for its temperature to settle: the tray
// itself is free then.
constexpr std::uint16_t kWaitingForTemperature = 2;
constexpr double kPreheatArmFirmware = 1.01;
// Equal to the preheat arm limit today, but it gates a separate feature, so either limit can
// change alone.
constexpr double kWashChoiceFirmware = 1.01;
constexpr double kClearWhileBusyFirmware = 1.05;
constexpr TLX60::MicroControllerOptions kPreheatArmFitted = 0x0002;
constexpr double kReferenceTolerance = 10.0;

// The red component is the lowest byte and blue the highest, the reverse of the usual RRGGBB
// notation.
constexpr ui::COLORREF kGreen = 0x00FF00;
constexpr ui::COLORREF kRed = 0x0000FF;
constexpr ui::COLORREF kGrey = 0x808080;

std::wstring classicNumbers(const wchar_t* format, int a) {
    // The classic locale keeps the digits independent of the user's language settings; the result
    // is used for action contexts as well as for display.
    return platform::format::formatW(std::locale::classic(), format, a);
}

// Sets a parameter of an action from a text in display units; a parameter the action lacks is skipped.
void setActionParameter(const std::shared_ptr<ORVANTA_CMN::IAction>& action, const std::wstring& key,
                        const std::wstring& text) {
    auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(action.get());
    if (!configurable)
        return;
    const std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter = configurable->getConfigParameter(key, 0);
    if (!parameter)
        return;
    // The convertible interface is tried first because only its setValue() takes the extra flag.
    // The plain setValue() is the fallback for parameters without unit conversion.
    if (auto convertible = std::dynamic_pointer_cast<ORVANTA_CMN::IConvertibleParameter>(parameter))
        convertible->setValue(true, text, false);
    else
        parameter->setValue(text, false);
}

void enableItem(ui::CWnd& page, int id, bool enable) {
    // An id with no control in the dialog is ignored, so callers need not check which items exist.
    if (ui::CWnd* item = page.GetDlgItem(id))
        item->EnableWindow(enable);
}

void showItem(ui::CWnd& page, int id, bool show) {
    if (ui::CWnd* item = page.GetDlgItem(id))
        item->ShowWindow(show ? ui::SW_SHOW : ui::SW_HIDE);
}

void setItemText(ui::CWnd& page, int id, const std::wstring& text) {
    // RefreshControls() sends the same texts again and again. Comparing first avoids needless
    // redrawing of a control whose text has not changed.
    if (ui::CWnd* item = page.GetDlgItem(id); item && item->GetWindowText() != text)
        item->SetWindowText(text);
}

} // namespace

// ---- Motor control ----

CMotorControlPage::CMotorControlPage(KV_COMMON::IKinematicInstrument* instrument, int index)
    : CServicePage(kTemplateId, instrument, index, 36320, 9, 38422, 38423) {
    setEndOnGuiThread();
    onCommand(kStartId, [this] { OnStart(); });
    onCommand(kHomeId, [this] { OnHomeMotors(); });
}

bool CMotorControlPage::hasPreheatArm() const {
    // An instrument that does not offer the options interface counts as having no arm. Otherwise
    // both the firmware and the option bit must agree: options 0x0003 contain the bit 0x0002,
    // options 0x0001 do not.
    const auto* options = dynamic_cast<const TLX60::IMicroControllerOptionsProvider*>(instrument);
    return firmwareVersion() >= kPreheatArmFirmware && options &&
           (options->getMicroControllerOptions(index()) & kPreheatArmFitted) != 0;
}

bool CMotorControlPage::OnInitDialog() {
    CServicePage::OnInitDialog();
    if (auto* elevator = GetDlgItemAs<ui::CComboBox>(kElevatorId)) {
        // Entry i is elevator position i, whatever the language of the texts.
        for (std::size_t entry : {4u, 5u, 6u})
            elevator->AddString(text(entry));
        // OnStart() sends the selected entry number itself as the elevator position, so the order
        // in which the entries are added must stay as it is.
        elevator->SetCurSel(0);
    }
    if (!hasPreheatArm()) {
        showItem(*this, kDisengageId, false);
        showItem(*this, kEngageId, false);
    }
    if (auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpinId)) {
        // The user sees tray positions from 1, while the status counts from 0: status position 4
        // shows as 5, and OnStart() subtracts the 1 again. Without a status the control starts at
        // 1.
        spin->SetRange32(1, instrument->traySize(index()));
        const auto status = instrument->currentStatus();
        spin->SetPos(status ? status->traySamplePosition(index()) + 1 : 1);
    }
    CheckDlgButton(kEngageId, 0);
    CheckDlgButton(kDisengageId, 1);
    RefreshControls();
    return true;
}

void CMotorControlPage::OnHomeMotors() {
    // Remembers the user's own choice, because RefreshControls() ticks the box itself while the
    // tray position is unknown and has to restore the choice afterwards.
    homeChecked = IsDlgButtonChecked(kHomeId) != 0;
}

void CMotorControlPage::enableSetUp(bool enable) {
    for (int id : {kHomeId, kSpinId, kElevatorId, kDisengageId, kEngageId})
        enableItem(*this, id, enable);
}

void CMotorControlPage::OnStart() {
    // During a run this same button means stop. The handler returns at once, so a stop never
    // queues a new movement.
    if (isBusy()) {
        stopSequence();
        return;
    }
    const auto* spin = GetDlgItemAs<ui::CSpinButtonCtrl>(kSpinId);
    const auto* elevator = GetDlgItemAs<ui::CComboBox>(kElevatorId);
    const int position = spin ? spin->GetPos() - 1 : 0;
    // A negative selection, meaning that no entry is chosen, becomes elevator position 0.
    const int lift = elevator ? std::max(elevator->GetCurSel(), 0) : 0;
    // The context holds the page's index, the tray position from 0 and the elevator position.
    // Index 0 with 5 in the spin control and the third elevator entry gives "0,4,2".
    const std::wstring context =
        platform::format::formatW(std::locale::classic(), L"%d,%d,%d", int(index()), position, lift);
    // Homing replaces the other movements: with the box ticked, the chosen tray, elevator and arm
    // positions are not queued as moves.
    if (IsDlgButtonChecked(kHomeId)) {
        queue(HomeTrayAction::create(*instrument), context);
    } else {
        queue(TrayPositionAction::create(*instrument), context);
        if (hasPreheatArm()) {
            auto arm = PreheatArmPositionAction::create(*instrument);
            arm->setContext(context);
            // Engaged is sent as 1 and disengaged as 0. The arm action follows the tray move in
            // the queue, and is queued only where hasPreheatArm() confirms the arm.
            setActionParameter(arm, L"ArmPosition", IsDlgButtonChecked(kEngageId) ? L"1" : L"0");
            queue(arm, context);
        }
    }
    if (!startSequence(std::wstring()))
        return;
    setItemText(*this, kStartId, text(0));
    enableSetUp(false);
}

void CMotorControlPage::OnSequenceFinished() {
    setItemText(*this, kStartId, text(1));
    showStatus(text(2));
    enableSetUp(true);
    // One homing run uses up the tick, so the next start moves the tray unless the user ticks the
    // box again.
    homeChecked = false;
    RefreshControls();
}

void CMotorControlPage::RefreshControls() {
    // A refresh can be asked for while the dialog has no window; there are no controls to update
    // then.
    if (!IsWindow())
        return;
    const bool running = isBusy();
    const bool remote = isRemote();
    const bool granted = serviceLevelGranted();
    const auto status = instrument->currentStatus();
    // A busy tray with status code 2 still counts as free, since the bath is only settling; a busy
    // tray with any other code is in use. With no status the tray is not counted as in use.
    const bool trayInUse =
        status && status->trayIsBusy(index()) && status->trayStatusCode(index()) != kWaitingForTemperature;

    std::wstring position = text(7);
    if (status && status->trayPositionInitialized(index())) {
        position = classicNumbers(L"%d", status->traySamplePosition(index()) + 1);
        // During a run the set-up controls stay disabled as OnStart() left them. Enabling them
        // here would let the user change choices that the running sequence no longer reads.
        if (!running) {
            enableSetUp(true);
            CheckDlgButton(kHomeId, homeChecked ? 1 : 0);
        }
    } else {
        // Only homing is possible before the motors know where they are.
        CheckDlgButton(kHomeId, 1);
        // The home box is disabled too, so its forced tick cannot be removed and the next start
        // queues homing.
        enableSetUp(false);
    }
    setItemText(*this, kCurrentPositionId, position);

    // While this page's own run keeps the instrument or tray busy under remote control, none of
    // these branches applies. The button then stays enabled as the stop button and the progress
    // text is not overwritten. Otherwise the reason shown is the first that holds: not remote, no
    // service level, in use.
    if (!instrument->busy(index()) && !trayInUse && remote && granted) {
        showStatus(text(2));
        enableItem(*this, kStartId, true);
    } else if (!running) {
        showStatus(!remote ? text(8) : !granted ? serviceString(kServiceLevelNeeded) : text(3));
        enableItem(*this, kStartId, false);
    } else if (!remote) {
        showStatus(text(8));
        enableItem(*this, kStartId, false);
    }
}

// ---- Temperature calibration ----

CTemperatureCalibrationPage::CTemperatureCalibrationPage(KV_COMMON::IKinematicInstrument* instrument,
                                                         int bath)
    : CServicePage(kTemplateId, instrument, bath, 36300, 3, 38420, 38421) {
    onCommand(kCalibrateId, [this] { OnCalibrate(); });
    onCommand(kClearId, [this] { OnClearOffset(); });
}

CTemperatureCalibrationPage::~CTemperatureCalibrationPage() = default;

bool CTemperatureCalibrationPage::OnInitDialog() {
    CServicePage::OnInitDialog();
    const bool fahrenheit = instrument->temperatureUnits(index()) != ORVANTA_CMN::TemperatureCelsius;
    // Both upper limits are the same temperature, as 155 * 1.8 + 32 = 311. The extra 0.001 at each
    // end puts 0 and the upper limit themselves strictly inside the range.
    m_reference = std::make_unique<CNumEdit>(3, 3, -0.001, fahrenheit ? 311.001 : 155.001);
    m_reference->SubclassDlgItem(kReferenceId, this);
    if (fahrenheit)
        setItemText(*this, kUnitId, serviceString(kFahrenheitUnit));
    RefreshControls();
    return true;
}

void CTemperatureCalibrationPage::showTemperatures() {
    const auto status = instrument->currentStatus();
    // With no status the last shown temperatures stay on the page.
    if (!status)
        return;
    setItemText(*this, kTargetId, temperatureText(status->targetTemperature(index())));
    setItemText(*this, kCurrentId, temperatureText(status->currentTemperature(index())));
}

void CTemperatureCalibrationPage::OnCalibrate() {
    if (isBusy() || !m_reference)
        return;
    // The user's decimal separator: "40,5" is 40.5, never 40.
    double reference = 0.0;
    platform::numbers::fromUserText(m_reference->GetWindowText(), reference);
    // The entry is converted before the comparison because the limit and the action work in
    // Celsius: 104 typed for a Fahrenheit bath becomes 40.
    if (instrument->temperatureUnits(index()) != ORVANTA_CMN::TemperatureCelsius)
        reference = HVXCMN::ConvertToCelsius()(reference);
    const auto status = instrument->currentStatus();
    // The limit is in degrees Celsius whatever the bath shows.
    if (!status || std::fabs(reference - status->targetTemperature(index())) > kReferenceTolerance) {
        // A missing status ends here as well, since there is no target to compare with. With a
        // target of 40, a reference of 50 still passes and 50.1 is refused.
        MessageBox(serviceString(kReferenceOutOfRange), {}, ui::MB_OK);
        m_reference->SetFocus();
        // Selecting the whole text lets the next key typed replace the refused value.
        m_reference->SetSel(0, -1);
        return;
    }
    queue(TemperatureCalibrationAction::create(*instrument, reference, index()));
    if (!startSequence(classicNumbers(L"%d", index())))
        return;
    enableItem(*this, kCalibrateId, false);
    // From firmware 1.05 on, the clear button stays usable during a calibration, and
    // OnClearOffset() stops that calibration first.
    if (firmwareVersion() < kClearWhileBusyFirmware)
        enableItem(*this, kClearId, false);
}

void CTemperatureCalibrationPage::OnClearOffset() {
    if (isBusy()) {
        if (firmwareVersion() < kClearWhileBusyFirmware)
            return;
        // The running calibration ends (its worker joined) before anything else is asked or sent.
        stopSequence();
    }
    // No is the default button, so pressing Enter by habit clears nothing. After a No, a
    // calibration stopped above is not started again.
    if (MessageBox(serviceString(kClearOffsetQuestion), {},
                   ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) != ui::IDYES)
        return;
    queue(ClearTemperatureOffsetAction::create(*instrument, index()));
    if (!startSequence(classicNumbers(L"%d", index())))
        return;
    enableItem(*this, kCalibrateId, false);
    enableItem(*this, kClearId, false);
}

void CTemperatureCalibrationPage::OnSequenceFinished() {
    // The buttons are not enabled here; RefreshControls() does that once the instrument, the tray,
    // remote control and the service level all allow it.
    showStatus(text(0));
}

void CTemperatureCalibrationPage::RefreshControls() {
    if (!IsWindow())
        return;
    showTemperatures();
    const bool running = isBusy();
    const bool remote = isRemote();
    const bool granted = serviceLevelGranted();
    const auto status = instrument->currentStatus();
    // Stricter than on the motor and wash pages: a busy tray counts as in use even while it only
    // waits for its temperature.
    const bool inUse =
        instrument->busy(index()) || (status && status->trayIsBusy(index())) || !remote || !granted;
    if (!inUse) {
        enableItem(*this, kCalibrateId, true);
        enableItem(*this, kClearId, true);
        showStatus(text(0));
        return;
    }
    enableItem(*this, kCalibrateId, false);
    // The clear button is only ever disabled in this part, never enabled. With newer firmware it
    // therefore keeps its earlier state during this page's own calibration.
    if (firmwareVersion() < kClearWhileBusyFirmware || !remote || !granted)
        enableItem(*this, kClearId, false);
    // The page's own run reports its progress in the status line, so it is left alone unless
    // remote control is lost.
    if (running && remote)
        return;
    if (!remote) {
        showStatus(text(2));
    } else if (!granted) {
        showStatus(serviceString(kServiceLevelNeeded));
    } else {
        // Something other than this page is using the bath. Even with firmware 1.05 or later,
        // clearing stays possible only while the tray status is 2, waiting for temperature.
        if (firmwareVersion() >= kClearWhileBusyFirmware &&
            !(status && status->trayStatusCode(index()) == kWaitingForTemperature))
            enableItem(*this, kClearId, false);
        showStatus(text(1));
    }
}

// ---- Sensor training ----

namespace {
// The start button must stay first: OnStart() passes index 0 to EnableControls() so that this
// button remains enabled for stopping.
constexpr int kTrainButtons[] = {CTrainSensorsPage::kStartId, CTrainSensorsPage::kPrewashId,
                                 CTrainSensorsPage::kTripPointsOnlyId};
// The dialog has room for four sensors; further sensors of a tube are not shown.
constexpr int kSensorColumns = 4;
} // namespace

// The training action is made once and kept for the life of the page. A power level set through
// OnSetPowerLevel() is thus still in it when OnStart() queues the same object.
CTrainSensorsPage::CTrainSensorsPage(KV_COMMON::IKinematicInstrument* instrument, int tube)
    : CServicePage(kTemplateId, instrument, tube, 36220, 5, 38416, 38417),
      m_trainAction(TrainSensorsAction::create(*instrument, static_cast<std::uint8_t>(tube))) {
    onCommand(kStartId, [this] { OnStart(); });
    onCommand(kPowerLevelId, [this] { OnSetPowerLevel(); });
}

CTrainSensorsPage::~CTrainSensorsPage() {
    // Called in the destructor's body, while the page's own members, such as the training action
    // and the lamps, still exist. They are destroyed only after the body ends.
    shutDown();
}

bool CTrainSensorsPage::OnInitDialog() {
    CServicePage::OnInitDialog();
    CheckDlgButton(kPrewashId, 1);
    showStatus(std::wstring());
    const auto lamp = [this](int id, ui::COLORREF on) {
        auto made = std::make_unique<HVXCMN::HVXLED>();
        made->SubclassDlgItem(id, this);
        made->setColor(on, kGrey);
        return made;
    };
    // The ids of each row of lamps must be consecutive, since column i is found at the row's first
    // id plus i.
    for (int i = 0; i < kSensorColumns; ++i) {
        m_learned.push_back(lamp(kFirstLearnedId + i, kGreen));
        m_opened.push_back(lamp(kFirstOpenedId + i, kRed));
        m_shorted.push_back(lamp(kFirstShortedId + i, kRed));
    }
    ShowSensorColumns();
    RefreshControls();
    return true;
}

void CTrainSensorsPage::ShowSensorColumns() {
    const int sensors = instrument->numTubeSensors(index());
    // A tube with two sensors shows columns 0 and 1 and hides the label and lamps of columns 2 and
    // 3.
    for (int i = 0; i < kSensorColumns; ++i)
        for (int id : {kFirstLabelId + i, kFirstLearnedId + i, kFirstOpenedId + i, kFirstShortedId + i})
            showItem(*this, id, i < sensors);
}

void CTrainSensorsPage::EnableControls(bool enable, int skip) {
    for (int k = 0; k < int(std::size(kTrainButtons)); ++k)
        if (k != skip)
            enableItem(*this, kTrainButtons[k], enable);
    std::lock_guard lock(mutex);
    // The skipped index is kept so that RefreshControls() can pass it on and leave the stop button
    // alone during a run. An index of -1 skips no button.
    skipIndex = skip;
}

void CTrainSensorsPage::OnStart() {
    if (isBusy()) {
        stopSequence();
        return;
    }
    const std::wstring t = classicNumbers(L"%d", index());
    // The order matters: home the tray, wash if asked, train the sensors unless only trip points
    // are wanted, then bring up the oil cup and set the trip points. For index 1 the contexts are
    // "1", then "1, 1, 0" for the tray move and "1, 1" for the trip points.
    queue(HomeTrayAction::create(*instrument), t);
    if (IsDlgButtonChecked(kPrewashId)) {
        auto wash = WashTubeAction::create(*instrument);
        setActionParameter(wash, L"Use Default Params", serviceString(kTrueText));
        queue(wash, t);
    }
    if (!IsDlgButtonChecked(kTripPointsOnlyId))
        queue(m_trainAction, t);
    // The oil cup in position 2, the elevator down; its sample sets the trip points.
    queue(TrayPositionAction::create(*instrument), t + L", 1, 0");
    queue(SetSensorTripPointsAction::create(*instrument, index()), t + L", 1");
    if (!startSequence(std::wstring()))
        return;
    EnableControls(false, 0);
    setItemText(*this, kStartId, text(1));
}

void CTrainSensorsPage::OnSetPowerLevel() {
    // Checked again at the click, because the button's visibility dates from the last refresh and
    // the service level may have changed since.
    if (!serviceLevelGranted())
        return;
    auto* configurable = dynamic_cast<ORVANTA_CMN::IConfigurable*>(m_trainAction.get());
    if (!configurable)
        return;
    auto power = configurable->getConfigParameter(L"PowerLevel", 0);
    if (!power)
        return;
    TLX60GUI::SetPowerLevelDlg dialog(power, this);
    dialog.DoModal();
}

void CTrainSensorsPage::OnSequenceFinished() {
    EnableControls(true, -1);
    // On this page text 0 is the caption at rest and text 1 the one during a run; the motor and
    // wash pages have them the other way round.
    setItemText(*this, kStartId, text(0));
    showStatus(text(3));
}

void CTrainSensorsPage::RefreshControls() {
    if (!IsWindow())
        return;
    const auto status = instrument->currentStatus();
    const int sensors = std::min<int>(instrument->numTubeSensors(index()), kSensorColumns);
    // The size check covers a refresh before OnInitDialog() has made the lamps. A sensor without a
    // status shows all three lamps off.
    for (int i = 0; i < sensors && status && i < int(m_learned.size()); ++i) {
        const auto sensor = status->tubeSensorStatus(static_cast<std::uint8_t>(i), index());
        m_learned[i]->setLED(sensor && sensor->learned());
        m_opened[i]->setLED(sensor && sensor->opened());
        m_shorted[i]->setLED(sensor && sensor->shorted());
    }
    if (status) {
        setItemText(*this, kTargetId, temperatureText(status->targetTemperature(index())));
        setItemText(*this, kCurrentId, temperatureText(status->currentTemperature(index())));
    }
    const bool remote = isRemote();
    const bool granted = serviceLevelGranted();
    showItem(*this, kPowerLevelId, granted && remote);

    bool running = false;
    int skip = -1;
    {
        running = isBusy();
        std::lock_guard lock(mutex);
        skip = skipIndex;
    }
    const bool inUse =
        instrument->busy(index()) || (status && status->trayIsBusy(index())) || !remote || !granted;
    if (!inUse) {
        EnableControls(true, skip);
        showStatus(text(3));
        return;
    }
    // During a run the skipped index is 0, so the start button stays usable for stopping. At rest
    // it is -1 and all the buttons are disabled.
    EnableControls(false, skip);
    if (running && remote)
        return;
    showStatus(!remote ? text(4) : !granted ? serviceString(kServiceLevelNeeded) : text(2));
}

// ---- Tube wash ----

namespace {
// As on the training page, the first entry must be the start button, which OnBeginWash() skips by
// index 0.
constexpr int kWashButtons[] = {CWashTubePage::kBeginId, CWashTubePage::kBypassId,
                                CWashTubePage::kLastSampleId, CWashTubePage::kDefaultId};
} // namespace

CWashTubePage::CWashTubePage(KV_COMMON::IKinematicInstrument* instrument, int tube)
    : CServicePage(kTemplateId, instrument, tube, 36200, 11, 38408, 38409, kStatusId) {
    onCommand(kBeginId, [this] { OnBeginWash(); });
    onCommand(kBypassId, [this] { OnBypass(); });
}

bool CWashTubePage::OnInitDialog() {
    CServicePage::OnInitDialog();
    showStatus(std::wstring());
    showItem(*this, kWarningId, false);
    CheckDlgButton(kLastSampleId, 1);
    CheckDlgButton(kDefaultId, 0);
    // Older firmware offers no choice of wash parameters, so both boxes are hidden here and
    // OnBeginWash() leaves that parameter unset.
    if (firmwareVersion() < kWashChoiceFirmware) {
        showItem(*this, kLastSampleId, false);
        showItem(*this, kDefaultId, false);
    }
    RefreshControls();
    return true;
}

void CWashTubePage::OnBypass() {
    showItem(*this, kWarningId, IsDlgButtonChecked(kBypassId) != 0);
}

void CWashTubePage::EnableControls(bool enable, int skip) {
    for (int k = 0; k < int(std::size(kWashButtons)); ++k)
        if (k != skip)
            enableItem(*this, kWashButtons[k], enable);
    std::lock_guard lock(mutex);
    skipIndex = skip;
}

void CWashTubePage::OnBeginWash() {
    if (isBusy()) {
        stopSequence();
        return;
    }
    const auto status = instrument->currentStatus();
    // Washing needs a known tray position, so homing goes first when it is unknown. A missing
    // status counts as unknown.
    if (!status || !status->trayPositionInitialized(index()))
        queue(HomeTrayAction::create(*instrument));
    auto wash = WashTubeAction::create(*instrument);
    // The values are the localized words for true and false, because setActionParameter() takes
    // texts as the user would see them.
    const std::wstring yes = serviceString(kTrueText), no = serviceString(kFalseText);
    setActionParameter(wash, L"Skip Cup Evac", IsDlgButtonChecked(kBypassId) ? yes : no);
    if (firmwareVersion() >= kWashChoiceFirmware)
        setActionParameter(wash, L"Use Default Params", IsDlgButtonChecked(kDefaultId) ? yes : no);
    queue(wash);
    // The actions were queued without a context of their own; the index is given to
    // startSequence() instead. The motor and training pages do the opposite.
    if (!startSequence(classicNumbers(L"%d", index())))
        return;
    EnableControls(false, 0);
    setItemText(*this, kBeginId, text(0));
}

void CWashTubePage::OnSequenceFinished() {
    EnableControls(true, -1);
    setItemText(*this, kBeginId, text(1));
    showStatus(text(4));
}

void CWashTubePage::RefreshControls() {
    if (!IsWindow())
        return;
    bool running = isBusy();
    int skip = -1;
    {
        std::lock_guard lock(mutex);
        skip = skipIndex;
    }
    const bool remote = isRemote();
    const bool granted = serviceLevelGranted();
    const auto status = instrument->currentStatus();
    const bool trayInUse =
        status && status->trayIsBusy(index()) && status->trayStatusCode(index()) != kWaitingForTemperature;
    if (!instrument->busy(index()) && !trayInUse && remote && granted) {
        EnableControls(true, skip);
        showStatus(text(4));
        return;
    }
    // While a wash runs, this leaves the begin button enabled, and the status line below changes
    // only if remote control is lost.
    EnableControls(false, skip);
    if (!running)
        showStatus(!remote ? text(10) : !granted ? serviceString(kServiceLevelNeeded) : text(5));
    else if (!remote)
        showStatus(text(10));
}

// ---- The views ----

CMotorControlServiceView::CMotorControlServiceView(KV_COMMONGUI::IInterimViscometerInstrument& instrument)
    : CServiceView(instrument, 34104, 34802, 18, [](KV_COMMON::IKinematicInstrument* kinematic, int i) {
          // The base class gets this function rather than finished pages, and the index it passes
          // in becomes the page's index.
          return std::make_shared<CMotorControlPage>(kinematic, i);
      }) {}

CTemperatureCalibrationView::CTemperatureCalibrationView(
    KV_COMMONGUI::IInterimViscometerInstrument& instrument)
    : CServiceView(instrument, 34101, 34801, 15, [](KV_COMMON::IKinematicInstrument* kinematic, int i) {
          return std::make_shared<CTemperatureCalibrationPage>(kinematic, i);
      }) {}

CTrainSensorsView::CTrainSensorsView(KV_COMMONGUI::IInterimViscometerInstrument& instrument)
    : CServiceView(instrument, 34102, 34800, 16, [](KV_COMMON::IKinematicInstrument* kinematic, int i) {
          return std::make_shared<CTrainSensorsPage>(kinematic, i);
      }) {}

CWashServiceView::CWashServiceView(KV_COMMONGUI::IInterimViscometerInstrument& instrument)
    : CServiceView(instrument, 34100, 34800, 14, [](KV_COMMON::IKinematicInstrument* kinematic, int i) {
          return std::make_shared<CWashTubePage>(kinematic, i);
      }) {}

} // namespace TLX60

namespace TLX60GUI {

// The dialog shares ownership of the parameter with the training action, so a value accepted here
// reaches the next training without being copied back.
SetPowerLevelDlg::SetPowerLevelDlg(std::shared_ptr<ORVANTA_CMN::IConfigParameter> powerLevel,
                                   ui::CWnd* parent)
    : CDialog(kTemplateId, parent), powerLevel(std::move(powerLevel)) {}

SetPowerLevelDlg::~SetPowerLevelDlg() = default;

std::intptr_t SetPowerLevelDlg::DoModal() {
    // The scope object must live until the modal dialog has closed, so that the template and texts
    // come from this module's resources.
    ui::ResourceModuleScope resources(platform::resources::findModule(kModuleName));
    return CDialog::DoModal();
}

bool SetPowerLevelDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Whole microwatts from 1 to 10000.
    m_level = std::make_unique<CNumEdit>(5, 0, 0.0, 10001.0);
    m_level->SubclassDlgItem(kLevelId, this);
    m_level->SetWindowText(powerLevel ? powerLevel->toString(std::wstring()) : std::wstring());
    m_level->SetFocus();
    m_level->SetSel(0, -1);
    // False tells the dialog that the focus has already been set; true would move it to the first
    // control.
    return false;
}

void SetPowerLevelDlg::OnOK() {
    // The parameter changes only on OK, so leaving the dialog another way keeps the earlier power
    // level.
    if (powerLevel && m_level)
        powerLevel->setValue(m_level->GetWindowText(), false);
    EndDialog(ui::IDOK);
}

} // namespace TLX60GUI
