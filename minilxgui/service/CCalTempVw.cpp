/*
 * Runs two service views that change the temperature offsets kept in the instrument's shared data.
 * Both remember the old values, write the new ones, send the target through SendOffsets, put the
 * old values back if that fails, and then notify the monitors and store the settings. The offsets
 * have to be written before the send, which takes them as they stand. The tick of each view
 * enables its controls from the instrument's live state, and the handlers repeat part of those
 * checks because that state can change between two ticks.
 */
#include "minilxgui/service/CCalTempVw.h"

#include "appcore/dialogs/CNumEdit.h"
#include "legacy/driver/IViscometerServices.h"
#include "minilx/actions/CMiniLXAction.h"
#include "minilx/actions/MachineConditions.h"
#include "minilx/actions/ParameterStateMachines.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/config/CConfigView.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "utilities/ConvertToCelsius.h"
#include "viscocommon/ActionException.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

constexpr ui::UINT_PTR kCalTimer = 37, kZeroTimer = 38;

double Fahrenheit(double celsius) {
    return celsius * 1.8 + 32;
}

// A tray (running or paused), manual control, a cleaning or a sensor training holds the instrument.
bool InstrumentFree(const std::array<std::uint8_t, 7>& busy) {
    return !busy[CMiniLXAction::kServiceView] && !busy[CMiniLXAction::kServiceAction] &&
           !busy[CMiniLXAction::kSensorTraining] && !busy[CMiniLXAction::kTrayRun] && !busy[CMiniLXAction::kTrayPaused];
}

// Returns a reference into the shared data, so the caller holds the lock on Data() for as long as
// it reads or writes through it.
double& GeneralOffset(C_Viscometer& instrument) {
    return instrument.Data().offsets[ViscometerData::kGlobalOffset];
}

// Sends the target with the offsets as they now stand; on failure reports it and answers false.
bool SendOffsets(C_Viscometer& instrument, double temperature) {
    // Only an ActionException counts as a failed send, and nothing is rolled back here: a caller
    // that gets false has to restore the offsets it changed.
    try {
        RunSetTargetTemperature(instrument, temperature, true);
        return true;
    } catch (const ActionException& failure) {
        instrument.Services().reportError(failure.getInfo());
        return false;
    }
}

} // namespace

void RunSetTargetTemperature(C_Viscometer& instrument, double temperature, bool store) {
    CInstrAnyCondition taken;
    RunSettingsMachine(instrument, [&](LX_41::ActionRunRecord& run) {
        return CSetTargetTempStateMachine::Create(run, temperature, store ? 1 : 0, &taken);
    });
}

int OffsetEntriesInUse(C_Viscometer& instrument) {
    if (instrument.IsLowTemperature())
        return 81;
    // The version comes in hundredths and the two additions accumulate: 2.28 reads as 228, passes
    // both tests and gives 81 + 5 + 50 = 136, while 2.00 stays at 81.
    const int firmware = instrument.FirmwareHundredths();
    return 81 + (firmware >= 201 ? 5 : 0) + (firmware >= 228 ? 50 : 0);
}

double CalibrationTemperature(C_Viscometer& instrument) {
    // A configured 37.7777778 becomes 37.77778. The views compare this result with the
    // instrument's target by plain equality, so the rounded value has to be the one sent as well.
    return std::round(instrument.GetConfiguredTemperature() * 100000.0) / 100000.0;
}

// ---- CCalTempVw ----

// The reference edit, whose limits follow the unit shown.
class CCalTempVw::ReferenceEdit : public CNumEdit {
public:
    ReferenceEdit() : CNumEdit(3, 2, 0, 155.001) {}
    void SetLimits(double low, double high) {
        m_minimum = low;
        m_maximum = high;
    }
};

CCalTempVw::CCalTempVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, kTemplate, kTitle, kCalTimer, 1000,
                   L"miniLX.chm::/html/Calibrating_temperature.htm") {
    onControl(kGoto, ui::BN_CLICKED, [this] { OnGotoCalibrationTemperature(); });
    onControl(kCalibrate, ui::BN_CLICKED, [this] { OnCalibrate(); });
    onMessage(38144, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return 0; });
}

CCalTempVw::~CCalTempVw() = default;

void CCalTempVw::SetRange() {
    const double low = m_lowTemperature ? -50 : 0;
    // The extra 0.001 keeps the end value itself, such as 155.00, inside the limits. The
    // Fahrenheit ends are the converted Celsius ones: 155 * 1.8 + 32 = 311 and 40 * 1.8 + 32 =
    // 104.
    const double high = m_lowTemperature ? (m_celsius ? 40.001 : 104.001) : (m_celsius ? 155.001 : 311.001);
    m_reference->SetLimits(low, high);
}

bool CCalTempVw::OnCreated() {
    {
        // Data() is locked before its tube, as in OnTick; taking them in the other order elsewhere
        // could deadlock.
        std::lock_guard lock(Viscometer().Data());
        std::lock_guard tube(Viscometer().Data().tube);
        m_celsius = Viscometer().Data().tube.celsius;
    }
    // SetRange reads both the unit and the model flag, so it comes after them, and it replaces the
    // edit's constructor limits before the control is attached.
    m_lowTemperature = Viscometer().IsLowTemperature();
    m_reference = std::make_unique<ReferenceEdit>();
    SetRange();
    m_reference->SubclassDlgItem(kReference, this);
    CheckDlgButton(kCurrentOffset, 1);
    SetDlgItemText(kUnit, ModuleString(m_celsius ? kStrCelsius : kStrFahrenheit));
    return true;
}

bool CCalTempVw::Idle() const {
    return InstrumentFree(BusyFlags());
}

void CCalTempVw::OnTick() {
    if (!m_reference)
        return;
    C_Viscometer& instrument = Viscometer();
    bool celsius = true;
    {
        std::lock_guard lock(instrument.Data());
        std::lock_guard tube(instrument.Data().tube);
        celsius = instrument.Data().tube.celsius;
    }
    if (celsius != m_celsius) {
        m_celsius = celsius;
        SetRange();
        SetDlgItemText(kUnit, ModuleString(m_celsius ? kStrCelsius : kStrFahrenheit));
    }
    const std::uint8_t status = instrument.GetInstrumentStatus();
    const bool ready = (status & C_Viscometer::kStatusReady) != 0;
    // While the instrument is not ready the pending flag stays set. The first ready tick after a
    // goto clears it and blanks the text, and the next ready tick shows the prompt for the
    // reference.
    if (!ready) {
        SetDlgItemText(kStatus, C_Viscometer::FormatBitNames(status));
    } else if (m_gotoPending) {
        m_gotoPending = false;
        SetDlgItemText(kStatus, L"");
    } else {
        SetDlgItemText(kStatus, ModuleString(kStrEnterReference));
    }

    const double calibration = CalibrationTemperature(instrument);
    const double actual = instrument.GetBathTemperature();
    const std::locale& c = std::locale::classic();
    if (m_celsius) {
        SetDlgItemText(kCalTempValue, platform::format::formatW(c, L"%.2f C", calibration));
        SetDlgItemText(kActualValue, platform::format::formatW(c, L"%.2f C", actual));
    } else {
        SetDlgItemText(kCalTempValue,
                       platform::format::formatW(c, L"%.2f F", std::round(Fahrenheit(calibration) * 10) / 10));
        SetDlgItemText(kActualValue, platform::format::formatW(c, L"%.2f F", Fahrenheit(actual)));
    }

    const bool idle = Idle() && !m_gotoPending;
    double reference = 0;
    bool inRange = false;
    // An unreadable reference leaves inRange false and so keeps Calibrate disabled. The comparison
    // is made in Celsius whatever unit is shown, so the 5 degrees allowed either way are 9 in
    // Fahrenheit.
    if (platform::numbers::fromUserText(GetDlgItemText(kReference), reference)) {
        if (!m_celsius)
            reference = HVXCMN::ConvertToCelsius()(reference);
        inRange = reference >= actual - kMaxCorrection && reference <= actual + kMaxCorrection;
    }
    const bool atCalibration = calibration == instrument.GetTargetTemperature();
    // Goto needs the target to differ from the calibration temperature and Calibrate needs them
    // equal, so the two are not enabled together. Goto does not wait for the ready bit, as it only
    // sets a new target.
    EnableControl(kGoto, idle && !atCalibration);
    EnableControl(kCalibrate, idle && ready && atCalibration && inRange);
    for (int id : {kReference, kUnit, kReferenceLabel, kCurrentOffset, kGeneralOffset})
        EnableControl(id, idle && ready);
}

void CCalTempVw::OnGotoCalibrationTemperature() {
    C_Viscometer& instrument = Viscometer();
    const double calibration = CalibrationTemperature(instrument);
    if (!m_lowTemperature || calibration == instrument.GetTargetTemperature())
        return;
    try {
        RunSetTargetTemperature(instrument, calibration, false);
        // Set only once the command has gone through; until a ready tick clears it, OnTick keeps
        // the view's controls disabled.
        m_gotoPending = true;
    } catch (const ActionException& failure) {
        instrument.Services().reportError(failure.getInfo());
    }
}

void CCalTempVw::OnCalibrate() {
    ui::CWaitCursor wait;
    C_Viscometer& instrument = Viscometer();
    double reference = 0;
    if (!platform::numbers::fromUserText(GetDlgItemText(kReference), reference))
        reference = 0;
    if (!m_celsius)
        reference = HVXCMN::ConvertToCelsius()(reference);
    // The range is tested again with a fresh bath reading, because the button's state dates from
    // the last tick. At 40.00 C a reference of 45.00 passes and 45.01 is refused.
    const double actual = instrument.GetBathTemperature();
    if (reference < actual - kMaxCorrection || reference > actual + kMaxCorrection) {
        if (ui::CWnd* edit = GetDlgItem(kReference))
            edit->SetFocus();
        ui::MessageBeep(ui::MB_ICONEXCLAMATION);
        ui::AfxMessageBox(ModuleString(kStrLimited));
        return;
    }
    const double calibration = CalibrationTemperature(instrument);
    const int index = instrument.TemperatureToOffsetIndex(calibration);
    const bool general = IsDlgButtonChecked(kGeneralOffset) != 0;
    const double correction = reference - actual;
    // With a reference of 40.12 and a bath reading of 40.00 the correction is 0.12: an offset of
    // 0.05 becomes 0.17, and a place holding the kNoOffset marker becomes 0.12, because the marker
    // is no amount to add to.
    auto added = [correction](double offset) {
        return offset == ViscometerData::kNoOffset ? correction : offset + correction;
    };
    const double oldEntry = instrument.GetTemperatureOffset(index);
    double oldGeneral = 0;
    {
        std::lock_guard lock(instrument.Data());
        oldGeneral = GeneralOffset(instrument);
        if (general)
            GeneralOffset(instrument) = added(oldGeneral);
    }
    if (!general)
        instrument.SetTemperatureOffset(index, added(oldEntry));
    if (!SendOffsets(instrument, calibration)) {
        instrument.SetTemperatureOffset(index, oldEntry);
        std::lock_guard lock(instrument.Data());
        GeneralOffset(instrument) = oldGeneral;
    }
    // Reached after a failed send as well, when the restored offsets are what is stored.
    instrument.Services().notifyMonitors();
    StoreMiniLXSettings(instrument, true);
}

void CCalTempVw::OnDestroy() {
    // The low-temperature bath goes back to its standby temperature when the view closes.
    C_Viscometer& instrument = Viscometer();
    if (m_lowTemperature && Idle() && instrument.GetTargetTemperature() != 30.0) {
        // A refusal is reported and goes no further, so the base's OnDestroy below still runs.
        try {
            RunSetTargetTemperature(instrument, instrument.GetConfiguredTemperature(), true);
        } catch (const ActionException& failure) {
            instrument.Services().reportError(failure.getInfo());
        }
    }
    CServiceView::OnDestroy();
}

// ---- CZeroCalTempVw ----

CZeroCalTempVw::CZeroCalTempVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, kTemplate, kTitle, kZeroTimer, 1000,
                   L"miniLX.chm::/html/Zero_Temperature_Offsets.htm") {
    onCommand(ui::IDOK, [this] { OnOK(); });
}

void CZeroCalTempVw::OnTick() {
    const bool free = InstrumentFree(BusyFlags());
    for (int id : {kClearCurrent, kClearAll, kClearGeneral, int(ui::IDOK)})
        EnableControl(id, free);
}

void CZeroCalTempVw::OnOK() {
    ui::CWaitCursor wait;
    C_Viscometer& instrument = Viscometer();
    // A click queued before the tick disabled OK must not get past a busy instrument either.
    if (!InstrumentFree(BusyFlags()))
        return;
    const int entries = OffsetEntriesInUse(instrument);
    std::vector<double> oldEntries(std::size_t(entries), 0.0);
    for (int i = 0; i < entries; ++i)
        oldEntries[std::size_t(i)] = instrument.GetTemperatureOffset(i);
    double oldGeneral = 0;
    {
        std::lock_guard lock(instrument.Data());
        oldGeneral = GeneralOffset(instrument);
    }
    const double calibration = CalibrationTemperature(instrument);
    // The three boxes work independently: clearing all entries takes in the current one but leaves
    // the general offset alone. Cleared places get the kNoOffset marker, which makes a later
    // calibration start from its correction alone.
    if (IsDlgButtonChecked(kClearCurrent))
        instrument.SetTemperatureOffset(instrument.TemperatureToOffsetIndex(calibration), ViscometerData::kNoOffset);
    if (IsDlgButtonChecked(kClearAll))
        for (int i = 0; i < entries; ++i)
            instrument.SetTemperatureOffset(i, ViscometerData::kNoOffset);
    if (IsDlgButtonChecked(kClearGeneral)) {
        std::lock_guard lock(instrument.Data());
        GeneralOffset(instrument) = ViscometerData::kNoOffset;
    }
    if (!SendOffsets(instrument, calibration)) {
        // Restores all entries in use, whichever boxes were ticked.
        for (int i = 0; i < entries; ++i)
            instrument.SetTemperatureOffset(i, oldEntries[std::size_t(i)]);
        std::lock_guard lock(instrument.Data());
        GeneralOffset(instrument) = oldGeneral;
    }
    instrument.Services().notifyMonitors();
    StoreMiniLXSettings(instrument, true);
    CloseFrame();
}

} // namespace MINI_LX
