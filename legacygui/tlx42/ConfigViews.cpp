/*
 * Fits the family's configuration pages to the TLX-42 and puts them in the action catalogue under
 * its model. RegisterConfigViews stores a maker for each page; when an action is created, its
 * maker supplies the view type and the description. The pages take their texts from the module's
 * table with the family's as fallback, and the base classes call the overrides here to fill the
 * model's check boxes, read them back and lay out the monitor's columns.
 */
#include "legacygui/tlx42/ConfigViews.h"

#include "legacy/actions/ActionCatalogue.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/record/InstrumentStatus.h"
#include "legacy/tlx42/Tlx42Profile.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/config/CViewAction.h"
#include "legacygui/tlx42/ModuleEntry.h"
#include "platform/system/Resources.h"

namespace LX_42 {

namespace {

constexpr unsigned kStrOldFirmware = 361;
// The diagnostic byte: each bath's temperature calibrated, each tube's sensors untrained.
constexpr std::uint8_t kLeftCalibratedBit = 0x40, kRightCalibratedBit = 0x80, kLeftUntrainedBit = 0x01,
                       kRightUntrainedBit = 0x02;

// The values are captured by copy because the maker outlives this call. The description is looked
// up when an action is made, not at registration, so it follows the text table of that moment.
template <class View>
void Register(int id, unsigned description, const wchar_t* name) {
    LX_41::RegisterCatalogueAction(Tlx42Profile().model, id, [=](LX_41::CTrayViscometer& instrument) {
        return std::make_unique<LX_41::CViewAction>(instrument, description, name, LX_41::MakerOf<View>(),
                                                    Tlx42String(description));
    });
}

} // namespace

std::wstring Tlx42String(unsigned id) {
    std::wstring text = platform::resources::loadString(kModuleName, id);
    return text.empty() ? LX_41::ModuleString(id) : text;
}

// Either source is enough: the module's Simulate setting or a driver that is itself simulated.
bool CTubeCfgVw::SimulatedInstrument() { return IsSimulationEnabled() || Driver().IsSimulated(); }

CGenCfgVw::CGenCfgVw(LX_41::CTrayViscometer& instrument, std::wstring actionName)
    : LX_41::CGenCfgVw(instrument, std::move(actionName)) {
    UseModelForm(kModuleName, Tlx42String(kTitle));
}

void CGenCfgVw::ShowModelOptions(const LX_41::ViscometerData& data, bool defaults) {
    // The options are the instrument's, shown only: the defaults leave them.
    if (defaults)
        return;
    CheckDlgButton(kDualSolvent, data.dualSolvent != 0);
    CheckDlgButton(kLasShuttle, data.lasShuttle != 0);
    CheckDlgButton(kSimulate, data.simulateHardware != 0);
}

// The result tells only whether the simulate option changed; changes to dual solvent or shuttle
// are stored but not signalled.
bool CGenCfgVw::ReadModelOptions(LX_41::ViscometerData& data) {
    data.dualSolvent = IsDlgButtonChecked(kDualSolvent) ? 1 : 0;
    data.lasShuttle = IsDlgButtonChecked(kLasShuttle) ? 1 : 0;
    const std::uint8_t simulate = IsDlgButtonChecked(kSimulate) ? 1 : 0;
    // Compared before the store below, which would otherwise make the two values equal.
    const bool changed = simulate != data.simulateHardware;
    data.simulateHardware = simulate;
    return changed;
}

CSetupVw::CSetupVw(LX_41::CTrayViscometer& instrument, std::wstring actionName)
    : LX_41::CSetupVw(instrument, std::move(actionName), kTemplate) {
    UseModelForm(kModuleName, Tlx42String(kTitle));
}

std::wstring CESCfgVw::OldFirmwareNotice() const { return Tlx42String(kStrOldFirmware); }

CMonitorSvcVw::CMonitorSvcVw(LX_41::CTrayViscometer& instrument, std::wstring actionName)
    : LX_41::CMonitorSvcVw(instrument, std::move(actionName)) {
    UseModelForm(kModuleName, Tlx42String(kTitle));
}

// The order is left actual, left target, right actual, right target, and must match that of
// BathTexts; the ids are therefore not in numeric order.
std::vector<std::wstring> CMonitorSvcVw::BathHeadings() const {
    return {Tlx42String(801), Tlx42String(803), Tlx42String(802), Tlx42String(804)};
}

std::vector<std::wstring> CMonitorSvcVw::BathTexts(const LX_41::InstrumentStatus& status) const {
    std::vector<std::wstring> texts;
    for (std::size_t tube = 0; tube < 2; ++tube) {
        texts.push_back(LX_41::MonitorTemperature(status.bathTemperature[tube], status.bathTemperatureReading[tube]));
        texts.push_back(LX_41::MonitorTemperature(status.bathTarget[tube], status.bathTargetReading[tube]));
    }
    return texts;
}

// The calibration bits are set when good, the sensor bits when untrained, so the latter are
// inverted. For 0x42, left calibrated (0x40) is checked, right calibrated is not, left trained is
// checked and right trained (0x02) is not.
void CMonitorSvcVw::ShowDiagnostics(std::uint8_t bits) {
    CheckDlgButton(kCalibrated, (bits & kLeftCalibratedBit) != 0);
    CheckDlgButton(kRightCalibrated, (bits & kRightCalibratedBit) != 0);
    CheckDlgButton(kLeftTrained, (bits & kLeftUntrainedBit) == 0);
    CheckDlgButton(kRightTrained, (bits & kRightUntrainedBit) == 0);
}

void RegisterConfigViews() {
    Register<CGenCfgVw>(7, 603, L"General Configuration");
    Register<CTubeCfgVw>(8, 606, L"Tube Configuration");
    Register<CESCfgVw>(13, 619, L"Energy Saver Configuration");
    // The action keeps the family's name here and for the monitor; the description the user sees
    // comes from the text id.
    Register<CSetupVw>(14, 601, L"LX41 Setup");
    Register<CMonitorSvcVw>(15, 612, L"LX41 Monitor Action");
}

} // namespace LX_42
