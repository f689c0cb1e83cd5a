/*
 * Shows the state of the driver the bar follows. AttachLamps sets the lamp colours and ties three
 * further lamps to their controls, selectTray adapts the top lamp to the followed instrument's
 * tube, and RefreshStatus rewrites the texts and lamps from one status snapshot. Without a
 * C_Viscometer to follow, RefreshStatus leaves the bar as it is.
 */
#include "minilxgui/views/CTrayStatusBar.h"

#include "legacygui/views/GroupUi.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/views/StatusDisplay.h"
#include "minilxgui/ModuleResources.h"
#include "platform/ui/CDC.h"
#include "uictrls/FontStatic.h"
#include "uictrls/HVXLED.h"

namespace ui = platform::ui;

namespace MINI_LX {

namespace {
constexpr ui::COLORREF kBarRed = ui::RGB(255, 0, 0), kBarBlack = 0, kBarGrey = ui::RGB(128, 128, 128);
constexpr ui::COLORREF kBarCalibratedGreen = ui::RGB(0, 225, 0), kBarGreen = ui::RGB(0, 255, 0);
constexpr int kTopSensor = 2;
} // namespace

CTrayStatusBar::CTrayStatusBar(ViscometerGroup& group) : LX_41::CTrayStatusBar(group, kModuleName) {}

// Defaulted here because deleting the lamps needs the full HVXLED type, which this file includes.
CTrayStatusBar::~CTrayStatusBar() = default;

void CTrayStatusBar::AttachLamps() {
    m_calibrated->setColor(kBarCalibratedGreen, kBarRed);
    m_sensors->setColor(kBarGreen, kBarRed);
    for (std::size_t i = 0; i < m_covered.size(); ++i) {
        m_covered[i] = std::make_unique<HVXCMN::HVXLED>();
        m_covered[i]->SubclassDlgItem(kCoveredLamps[i], this);
        m_covered[i]->setColor(kBarGreen, kBarGrey);
    }
}

bool CTrayStatusBar::lampOn(int id) const {
    // Covered lamps are answered from this class's own array, and one not yet made counts as
    // unlit; other ids go to the base.
    for (std::size_t i = 0; i < m_covered.size(); ++i)
        if (kCoveredLamps[i] == id)
            return m_covered[i] && m_covered[i]->isLit();
    return LX_41::CTrayStatusBar::lampOn(id);
}

bool CTrayStatusBar::selectTray(int tray) {
    if (!LX_41::CTrayStatusBar::selectTray(tray))
        return false;
    int side = 0;
    // Index 2 is control 2502. It is shown or hidden at each successful selection, since the newly
    // followed instrument may have another tube.
    if (auto* driver = dynamic_cast<C_Viscometer*>(Followed(side)); driver && m_covered[kTopSensor])
        m_covered[kTopSensor]->ShowWindow(HasTwoSensorTube(*driver) ? ui::SW_HIDE : ui::SW_SHOW);
    return true;
}

void CTrayStatusBar::RefreshStatus() {
    int side = 0;
    auto* driver = dynamic_cast<C_Viscometer*>(Followed(side));
    if (!driver)
        return;
    InstrumentStatus status;
    driver->GetStatusSnapshot(status);
    SetDlgItemText(kMachineStatus, C_Viscometer::FormatBitNames(status.instrumentStatus));
    if (IsTrayIdleOrPaused(*driver)) {
        const std::wstring tube = LX_41::IdleSideText(*driver, 0, TubeStateDisplayText(status.tubeState));
        StoreTrayText(tube);
        SetDlgItemText(kTrayText, tube);
    }
    const bool running = driver->trayAvailableToAbort(0);
    text(TrayStatusText).setFontType(L"", 0, running ? kBarRed : kBarBlack, HVXCMN::AlignCenter);
    const bool celsius = ShowsCelsius(*driver);
    SetDlgItemText(kTarget, TargetTemperatureText(status.targetTemperature, celsius));
    SetDlgItemText(kCurrent, LX_41::StatusTemperatureText(status.bathTemperature, celsius));
    m_calibrated->setLED(IsTemperatureCalibrated(*driver, status.targetTemperature));
    m_sensors->setLED(AreSensorsTrained(HasTwoSensorTube(*driver), status.learned));
    // Bit i lights lamp i: a covered value of 0x05 lights 2500 and 2502 and leaves 2501 grey.
    for (std::size_t i = 0; i < m_covered.size(); ++i)
        if (m_covered[i])
            m_covered[i]->setLED((status.covered & (1u << i)) != 0);
}

} // namespace MINI_LX
