/*
 * Ties the shared calibration form to one MiniLX. The view passes itself to m_form, which calls
 * back for the tube, the constants, the record's name and the texts, while the buttons and spins
 * lead into the form's methods. Each tick brings the caption, the bulb number and the Update
 * button up to date. Instrument data are read and written under two locks, taken in the same order
 * throughout: the data first, then its tube.
 */
#include "minilxgui/calibration/C_CalVw.h"

#include "legacy/driver/IViscometerServices.h"
#include "legacygui/calibration/CalibrationRecord.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/config/CConfigView.h"
#include "viscocommon/ArchiveException.h"

#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

constexpr ui::UINT_PTR kTimer = 17;
constexpr const wchar_t* kHelpTopic = L"miniLX.chm::/html/Calibration.htm";
constexpr int kBulbs = 2;

} // namespace

C_CalVw::C_CalVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, kTemplate, kTitle, kTimer, 1000, kHelpTopic),
      m_form(*this, *this, {kDays, kDaysSpin, kBulb, kBulbSpin, kToggle}) {
    onControl(kCalculate, ui::BN_CLICKED, [this] { CalculateConstants(); });
    onControl(kUpdate, ui::BN_CLICKED, [this] { UpdateBulb(); });
    onControl(kToggle, ui::BN_CLICKED, [this] { ToggleCalibrationData(); });
    onControl(kPrint, ui::BN_CLICKED, [this] { Print(); });
    onControl(kC, ui::EN_KILLFOCUS, [this] { RecalculateColumns(); });
    onControl(kE, ui::EN_KILLFOCUS, [this] { RecalculateColumns(); });
    for (int spin : {kBulbSpin, kDaysSpin})
        onNotify(spin, ui::UDN_DELTAPOS, [this](ui::NMHDR&, ui::LRESULT& result) {
            // Handled once the up-down has taken its new position.
            PostMessage(kRefreshMessage);
            result = 0;
        });
    onMessage(kRefreshMessage, [this](ui::WPARAM, ui::LPARAM) {
        RefreshSamples();
        return ui::LRESULT(0);
    });
    onCommand(ui::IDOK, [this] { OnOK(); });
    onCommand(ui::IDCANCEL, [this] { CloseFrame(); });
}

C_CalVw::~C_CalVw() = default;

bool C_CalVw::OnCreated() {
    m_form.Create();
    RefreshSamples();
    return true;
}

void C_CalVw::OnTick() {
    UpdateCaption();
    // A true result means the bulb number was changed, so the samples listed no longer belong to
    // it.
    if (m_form.KeepBulbInRange())
        RefreshSamples();
    const bool allowed = LevelReached();
    // Constants cannot be updated while the stored record is shown, whatever the user's level.
    EnableControl(kUpdate, allowed && !ShowingRecord());
    ShowSecurityNote(!allowed);
}

LX_41::CalibrationTube C_CalVw::Tube() {
    ViscometerData& data = Viscometer().Data();
    std::lock_guard lock(data);
    std::lock_guard guard(data.tube);
    // A copy is filled under the locks, so the form can calculate without holding them.
    LX_41::CalibrationTube tube;
    tube.serial = data.tube.serialNumber;
    tube.target = data.tube.targetTemperature;
    tube.celsius = data.tube.celsius;
    tube.bulbs = kBulbs;
    for (std::size_t bulb = 0; bulb < kBulbs; ++bulb) {
        tube.c[bulb] = data.tube.c[bulb];
        tube.e[bulb] = data.tube.e[bulb];
    }
    return tube;
}

// The inner block releases both locks before the settings are stored; otherwise
// StoreMiniLXSettings would run with them held.
void C_CalVw::SetConstants(int bulb, double c, double e) {
    {
        ViscometerData& data = Viscometer().Data();
        std::lock_guard lock(data);
        std::lock_guard tube(data.tube);
        data.tube.c[std::size_t(bulb)] = c;
        data.tube.e[std::size_t(bulb)] = e;
    }
    StoreMiniLXSettings(Viscometer(), true);
}

// Built from the current data at each call, so a new tube serial number or target temperature
// leads to another record.
std::wstring C_CalVw::RecordName() {
    ViscometerData& data = Viscometer().Data();
    std::lock_guard lock(data);
    std::lock_guard tube(data.tube);
    return LX_41::CalibrationRecordName(L"MINILX", data.portName, data.address, data.tube.serialNumber,
                                        data.tube.targetTemperature);
}

std::wstring C_CalVw::UserName() { return Viscometer().Services().userName(); }

std::wstring C_CalVw::Text(unsigned id) { return ModuleString(id); }

void C_CalVw::ReportReadFailure(const ArchiveException& error) {
    Viscometer().Services().reportError(error.getInfo());
}

void C_CalVw::OnOK() {
    // The timer stops first, so no further tick refreshes a view that is closing. Cancel only
    // closes the frame; constants already written through SetConstants stay.
    StopTimer();
    StoreMiniLXSettings(Viscometer(), true);
    CloseFrame();
}

} // namespace MINI_LX
