#pragma once

// Every action the MiniLX's menus and trays name: its fixed name (the key of the menu security tables
// and of saved trays) and the class that makes it. The classes of this library make themselves; the
// windows' classes live in the module, which registers their makers here. A kind whose class is not
// there (yet) is made as a stand-in that bears its name and menu text, runs without a window and
// reports no result, so the menus keep their order and a saved tray keeps its samples.

#include "appcore/instruments/Action.h"
#include "legacy/actions/CActionSecuritiesArray.h"
#include "platform/system/Export.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace MINI_LX {

class C_Viscometer;

enum class ActionKind {
    // Sample actions
    Null, Polyvane, PolyBlank, PolyKnown, MeasureVisc, CheckVisc, Rinse, DemoVisc, MeasureViscLT, CheckViscLT, D2532,
    // Configure menu
    PrintConfig, PrintCal, SaveInstr, LoadInstr, GenConfig, TubeConfig, TubeConfigLT, TestConfig, WashConfig,
    AdvConfig, Calibration, Setup,
    // Maintenance
    Wash, TrainSensors, PurgeSolventLines, EvacuateCup,
    // Service menu
    MonitorSvc, WashSvc, PVSolventBlankSvc, SolventBlankInfoSvc, MotorControlSvc, Simulator, AdjustVacuum, CalTemp,
    ZeroCalTemp, TrainSensorSvc, SecurityLevel, SetBits,
    Count
};

// The kind's name: the getName of its class.
ORVANTA_EXPORT std::wstring ActionKindName(ActionKind kind);
// A new action of the kind: the registered maker's, the library's own class, or the stand-in.
ORVANTA_EXPORT std::unique_ptr<Action> CreateActionOfKind(C_Viscometer& instrument, ActionKind kind);

// The maker of a class above this library; its actions must bear the kind's name. Registering again
// replaces the maker; an empty maker brings the stand-in back. Any thread.
using ActionMaker = std::function<std::unique_ptr<Action>(C_Viscometer&)>;
ORVANTA_EXPORT void RegisterMiniLXAction(ActionKind kind, ActionMaker maker);

// The menu lists of an instrument, by its model flags, firmware and simulation ("level" is a user's
// security level: 10, 50 or 100).
struct ORVANTA_EXPORT MenuModel {
    bool polymer = false, lowTemperature = false, motorTray = false, simulated = false;
    static MenuModel Of(C_Viscometer& instrument);

    int SampleCount(int level) const;
    int ConfigCount(int level) const;
    int ServiceCount(int level) const;
    // The sample list at the level (the empty position first).
    std::vector<ActionKind> SampleKinds(int level) const;
    // The whole Configure and Service lists, as a service user has them.
    std::vector<ActionKind> ConfigKinds() const;
    std::vector<ActionKind> ServiceKinds() const;
    static std::vector<ActionKind> MaintenanceKinds();
    // The menus' security tables as a new instrument has them.
    std::vector<LX_41::CActionSecurity> DefaultConfigSecurities() const;
    std::vector<LX_41::CActionSecurity> DefaultServiceSecurities() const;
};

} // namespace MINI_LX
