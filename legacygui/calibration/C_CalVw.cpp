/*
 * Connects the dialog's controls and the instrument's settings to a CalibrationForm, which does
 * the fitting, listing and printing. The form calls back through the CalibrationSubject methods
 * for the selected tube, its constants and its record name, and these read the instrument's data
 * under its lock. Button clicks go straight to the form, spin changes come back as a posted
 * refresh, and a timer tick fits the spin ranges and the Update button to the instrument's present
 * state. OnCreated has to run before the spins and the list are used.
 */
#include "legacygui/calibration/C_CalVw.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/calibration/CalibrationRecord.h"
#include "legacygui/config/CConfigView.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "viscocommon/ArchiveException.h"

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr ui::UINT_PTR kTimer = 17;
constexpr const wchar_t* kCalibrationHelpTopic = L"tlx4x.chm::/tlx4x/Calibrating_the_TLX.htm";
constexpr unsigned kStoreFailed = 832;

} // namespace

// The form gets this view twice, as its window and as its subject. Its constructor just stores
// both, so nothing is called on the view while it is still being built.
C_CalVw::C_CalVw(CTrayViscometer& instrument, std::wstring actionName)
    : CFormCfgVw(instrument, std::move(actionName), kTemplate, kTitle, kTimer, kCalibrationHelpTopic),
      m_form(*this, *this, {kDays, kDaysSpin, kBulb, kBulbSpin, kToggle, kTubeSpin, true}) {
    onControl(kCalculate, ui::BN_CLICKED, [this] { CalculateConstants(); });
    onControl(kUpdate, ui::BN_CLICKED, [this] { UpdateBulb(); });
    onControl(kToggle, ui::BN_CLICKED, [this] { ToggleCalibrationData(); });
    onControl(kPrint, ui::BN_CLICKED, [this] { PrintTestPage(); });
    onControl(kC, ui::EN_KILLFOCUS, [this] { RecalculateColumns(); });
    onControl(kE, ui::EN_KILLFOCUS, [this] { RecalculateColumns(); });
    for (int spin : {kTubeSpin, kBulbSpin, kDaysSpin})
        onNotify(spin, ui::UDN_DELTAPOS, [this](ui::NMHDR&, ui::LRESULT& result) {
            // Handled once the up-down has taken its new position.
            PostMessage(kRefreshMessage);
            // Zero lets the up-down control go on with the change; another value would stop it.
            result = 0;
        });
    onMessage(kRefreshMessage, [this](ui::WPARAM, ui::LPARAM) {
        RefreshCalibrationData();
        return ui::LRESULT(0);
    });
    onCommand(ui::IDOK, [this] { OnOK(); });
}

C_CalVw::~C_CalVw() = default;

bool C_CalVw::OnCreated() {
    ModuleResourceScope resources;
    m_tubeSpin = std::make_unique<ui::CSpinButtonCtrl>();
    m_tubeSpin->SubclassDlgItem(kTubeSpin, this);
    m_tubeSpin->SetBuddy(GetDlgItem(kTube));
    // Eight is a first limit; OnTick replaces it with the instrument's number of tubes.
    m_tubeSpin->SetRange(1, 8);
    m_tubeSpin->SetPos(1);
    m_form.Create();
    RefreshCalibrationData();
    return true;
}

// The spin counts from 1 and the tubes from 0, so position 3 gives index 2.
int C_CalVw::TubeIndex() const { return m_tubeSpin ? m_tubeSpin->GetPos() - 1 : 0; }

CalibrationTube C_CalVw::Tube() {
    const int index = TubeIndex();
    ViscometerData& data = Driver().Data();
    std::lock_guard lock(data);
    const ViscometerSettings& settings = data.tubes[std::size_t(index)];
    CalibrationTube tube;
    tube.serial = settings.name;
    tube.target = settings.targetTemperature;
    tube.celsius = settings.celsius != 0;
    tube.bulbs = settings.fastRun ? 2 : 3;
    tube.c = settings.c;
    tube.e = settings.e;
    tube.number = index + 1;
    return tube;
}

void C_CalVw::SetConstants(int bulb, double c, double e) {
    {
        // The lock ends with this block, before the settings are stored.
        ViscometerData& data = Driver().Data();
        std::lock_guard lock(data);
        ViscometerSettings& tube = data.tubes[std::size_t(TubeIndex())];
        tube.c[std::size_t(bulb)] = c;
        tube.e[std::size_t(bulb)] = e;
    }
    StoreInstrumentSettings(Driver());
}

std::wstring C_CalVw::RecordName() {
    ViscometerData& data = Driver().Data();
    std::lock_guard lock(data);
    const ViscometerSettings& tube = data.tubes[std::size_t(TubeIndex())];
    return CalibrationRecordName(Driver().Profile().model, data.portName, data.address, tube.name,
                                 tube.targetTemperature);
}

std::wstring C_CalVw::UserName() { return Driver().Services().userName(); }

std::wstring C_CalVw::Text(unsigned id) { return ModuleString(id); }

void C_CalVw::ReportReadFailure(const ArchiveException& error) { Driver().Services().reportError(error.getInfo()); }

void C_CalVw::ReportStoreFailure(const ArchiveException&) { ReportToMonitor(Driver(), ModuleString(kStoreFailed)); }

void C_CalVw::OnTick() {
    UpdateCaption();
    bool reset = false;
    {
        ViscometerData& data = Driver().Data();
        std::lock_guard lock(data);
        int lower = 0, upper = 0;
        m_tubeSpin->GetRange(lower, upper);
        const int tubes = int(data.tubes.size());
        if (upper != tubes) {
            m_tubeSpin->SetRange(1, tubes);
            if (m_tubeSpin->GetPos() > tubes) {
                m_tubeSpin->SetPos(1);
                reset = true;
            }
        }
    }
    // The data lock is released by now, since KeepBulbInRange takes it again through Tube(). The
    // call stands left of || so that it runs even when the tube was already reset.
    reset = m_form.KeepBulbInRange() || reset;
    const bool allowed = LevelReached();
    EnableControl(kUpdate, allowed && !ShowingRecord());
    ShowSecurityNote(!allowed);
    if (reset)
        RefreshCalibrationData();
}

void C_CalVw::RefreshCalibrationData() {
    SetDlgItemText(kSerial, Tube().serial);
    m_form.Refresh(*this);
}

void C_CalVw::OnOK() {
    // Stopped first, so that no tick reaches the view while it closes.
    StopTimer();
    StoreInstrumentSettings(Driver());
    CloseFrame();
}

} // namespace LX_41
