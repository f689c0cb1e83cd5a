/*
 * Fits the family's configuration pages and service monitor to the TLX-40. The catalogue makes a
 * page for an instrument; when its settings go out, SendSettings takes the TLX-40 driver from the
 * page and passes each command through SendAndPause, so the instrument gets one command at a time
 * with a rest after each. The general page only moves options between the data and its boxes, and
 * the monitor only supplies its form and bath headings.
 */
#include "legacygui/tlx40/ConfigViews.h"

#include "legacy/actions/ActionCatalogue.h"
#include "legacy/tlx40/CTlx40Viscometer.h"
#include "legacy/tlx40/Tlx40Profile.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/config/CViewAction.h"
#include "platform/system/Resources.h"

namespace LX_40 {

namespace {

// Status flags that keep the tube settings from changing: local mode, sensor training, self tests.
constexpr std::uint8_t kBusyFlags = 0x31;

// The lambda runs when the catalogue makes the action, long after this returns, so it captures by
// value. Only the pointer of name is copied: pass a literal or other text that lives as long as
// the catalogue entry.
template <class View>
void Register(int id, unsigned description, const wchar_t* name) {
    LX_41::RegisterCatalogueAction(Tlx40Profile().model, id, [=](LX_41::CTrayViscometer& instrument) {
        return std::make_unique<LX_41::CViewAction>(instrument, description, name, LX_41::MakerOf<View>(),
                                                    Tlx40String(description));
    });
}

// The per-tube commands are the TLX-40 driver's; the catalogue makes these views for its model only.
CTlx40Viscometer& Tlx40(LX_41::CConfigView& view) { return dynamic_cast<CTlx40Viscometer&>(view.Driver()); }

} // namespace

std::wstring Tlx40String(unsigned id) {
    // An empty result counts as no text of the module's own, and the same id is then looked up in
    // the family's strings.
    std::wstring text = platform::resources::loadString(kModuleName, id);
    return text.empty() ? LX_41::ModuleString(id) : text;
}

bool SendAndPause(LX_41::CConfigView& view, const std::function<bool(CommandClient*)>& send, const std::wstring& code,
                  unsigned refusalId) {
    // Held across the pause so that a refusal or time-out delays the next command just as an
    // acknowledgement does.
    const bool acknowledged = view.SendAndWait(send, code, refusalId);
    view.Pause(CTlx40Viscometer::kAcknowledgePause);
    return acknowledged;
}

CAdvCfgVw::CAdvCfgVw(LX_41::CTrayViscometer& instrument, std::wstring actionName)
    : LX_41::CAdvCfgVw(instrument, std::move(actionName)) {
    TubePage(0).HideOverDrawTimes();
    TubePage(1).HideOverDrawTimes();
}

void CAdvCfgVw::SendSettings() {
    // A reference cast: with any other driver it throws std::bad_cast before a command is sent.
    CTlx40Viscometer& driver = Tlx40(*this);
    for (int tube = 0; tube < 2; ++tube)
        SendAndPause(*this, [&](CommandClient* client) { return driver.SendAdvancedParams(tube, client); }, L"CPR",
                     kStrNoCPR);
}

void CWashCfgVw::SendSettings() {
    CTlx40Viscometer& driver = Tlx40(*this);
    for (int tube = 0; tube < 2; ++tube)
        SendAndPause(*this, [&](CommandClient* client) { return driver.SendWashParams(tube, client); }, L"CPW",
                     kStrNoCPW);
}

CTubeCfgVw::CTubeCfgVw(LX_41::CTrayViscometer& instrument, std::wstring actionName)
    : LX_41::CTubeCfgVw(instrument, std::move(actionName)) {
    for (int tube = 0; tube < 2; ++tube)
        TubePage(tube).SetTemplateModule(platform::resources::findModule(kModuleName));
}

bool CTubeCfgVw::InstrumentIdle() {
    LX_41::CTrayViscometer& driver = Driver();
    // All three conditions must hold. Flags 0x42 pass, since 0x42 & 0x31 is 0, while 0x12 leaves
    // 0x10 and blocks. Any tube state but 0 blocks too, for either tube.
    return (driver.GetStatusFlags() & kBusyFlags) == 0 && driver.GetTubeState(0) == 0 && driver.GetTubeState(1) == 0;
}

// Sends CPT for tube 0, CPT for tube 1, then CTE once, outside the loop because both tubes share
// the bath. The results are dropped on purpose of the sequence: a refused CPT still lets the
// remaining commands go out.
void CTubeCfgVw::SendSettings() {
    CTlx40Viscometer& driver = Tlx40(*this);
    for (int tube = 0; tube < 2; ++tube)
        SendAndPause(*this, [&](CommandClient* client) { return driver.SendTestParams(tube, client); }, L"CPT",
                     CTlx40Viscometer::kStrNoCPT);
    SendAndPause(*this, [&](CommandClient* client) { return driver.SendTargetTemperature(client); }, L"CTE",
                 CTlx40Viscometer::kStrNoCTE);
}

CGenCfgVw::CGenCfgVw(LX_41::CTrayViscometer& instrument, std::wstring actionName)
    : LX_41::CGenCfgVw(instrument, std::move(actionName)) {
    UseModelForm(kModuleName, Tlx40String(kTitle));
}

void CGenCfgVw::ShowModelOptions(const LX_41::ViscometerData& data, bool defaults) {
    // The solvent and shuttle options are the instrument's, shown only: the defaults leave them.
    if (!defaults) {
        CheckDlgButton(kDualSolvent, data.dualSolvent != 0);
        CheckDlgButton(kLasShuttle, data.lasShuttle != 0);
    }
    // Set for the defaults as well, because this option is the user's to change here.
    CheckDlgButton(kSyncWash, data.synchronousWashOnly != 0);
}

bool CGenCfgVw::ReadModelOptions(LX_41::ViscometerData& data) {
    // The solvent and shuttle boxes are disabled, so these two lines read back what
    // ShowModelOptions ticked.
    data.dualSolvent = IsDlgButtonChecked(kDualSolvent) ? 1 : 0;
    data.lasShuttle = IsDlgButtonChecked(kLasShuttle) ? 1 : 0;
    data.synchronousWashOnly = IsDlgButtonChecked(kSyncWash) ? 1 : 0;
    return false;
}

CMonitorSvcVw::CMonitorSvcVw(LX_41::CTrayViscometer& instrument, std::wstring actionName)
    : LX_41::CMonitorSvcVw(instrument, std::move(actionName),
                           LX_41::MonitorForm{kTimer, kDumpToFile, kPath, 0, false, false, false}) {
    UseModelForm(kModuleName, Tlx40String(kTitle));
}

std::vector<std::wstring> CMonitorSvcVw::BathHeadings() const {
    // Actual comes before target, and the two tube status columns follow them in the list.
    return {Tlx40String(kActualHeading), Tlx40String(kTargetHeading)};
}

// The first number is the action's id in the catalogue, the second the id of its description:
// action 8 shows text 606, looked up anew each time the action is made.
void RegisterConfigViews() {
    Register<CGenCfgVw>(7, 603, L"General Configuration");
    Register<CTubeCfgVw>(8, 606, L"Tube Configuration");
    Register<CWashCfgVw>(10, 608, L"Wash Configuration");
    Register<CAdvCfgVw>(11, 600, L"Advanced Configuration");
    Register<CMonitorSvcVw>(15, 612, L"LX41 Monitor Action");
}

} // namespace LX_40
