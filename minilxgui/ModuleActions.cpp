/*
 * Ties the MiniLX's action kinds to the classes that carry them out. Register wraps a class's
 * static Create in a small factory and passes it to RegisterMiniLXAction under its kind. No action
 * is made during registration; a factory builds one when it is called with an instrument. The
 * rinse has its own factory because it needs a further step after creation.
 */
#include "minilxgui/ModuleActions.h"

#include "minilx/actions/CRinseAction.h"
#include "minilx/actions/MiniLXActions.h"
#include "minilxgui/blanks/CSolventBlankVw.h"
#include "minilxgui/config/CAdvCfgVw.h"
#include "minilxgui/config/CGenCfgVw.h"
#include "minilxgui/config/CPrintConfigAction.h"
#include "minilxgui/calibration/C_CalVw.h"
#include "minilxgui/calibration/C_PrintCalAction.h"
#include "minilxgui/config/CSecurityLevelAction.h"
#include "minilxgui/config/CSettingsReport.h"
#include "minilxgui/config/CTestCfgVw.h"
#include "minilxgui/config/CTubeCfgVw.h"
#include "minilxgui/config/CWashCfgVw.h"
#include "minilxgui/config/CWashSvcVw.h"
#include "minilxgui/dialogs/CRinseActionEditor.h"
#include "minilxgui/service/CCalTempVw.h"
#include "minilxgui/service/CMonitorSvcVw.h"
#include "minilxgui/service/CMotorControlVw.h"
#include "minilxgui/service/CSetBitsVw.h"
#include "minilxgui/service/CSetupVw.h"
#include "minilxgui/service/CSimulatorVw.h"
#include "minilxgui/service/CTrainSensorVw.h"
#include "minilxgui/service/CVacAdjustVw.h"

namespace MINI_LX {

namespace {

// Works for a class whose static Create accepts a C_Viscometer and returns something convertible
// to a unique_ptr to Action; another class fails to compile. The stated return type makes that
// conversion happen inside the lambda, so the factories share one signature whatever type Create
// returns.
template <class Class> void Register(ActionKind kind) {
    RegisterMiniLXAction(kind, [](C_Viscometer& instrument) -> std::unique_ptr<Action> { return Class::Create(instrument); });
}

} // namespace

// A new action needs its header above and one line here pairing it with a kind of its own.
void RegisterModuleActions() {
    Register<CGenConfigAction>(ActionKind::GenConfig);
    Register<CTestConfigAction>(ActionKind::TestConfig);
    Register<CWashConfigAction>(ActionKind::WashConfig);
    Register<CAdvConfigAction>(ActionKind::AdvConfig);
    Register<CSetupAction>(ActionKind::Setup);
    Register<CMonitorSVCAction>(ActionKind::MonitorSvc);
    Register<CWashSvcAction>(ActionKind::WashSvc);
    Register<CPVSolventBlankSvc>(ActionKind::PVSolventBlankSvc);
    Register<CSolventBlankInfoSvc>(ActionKind::SolventBlankInfoSvc);
    Register<CMotorControlSvc>(ActionKind::MotorControlSvc);
    Register<CSimulatorAction>(ActionKind::Simulator);
    Register<CCalTempAction>(ActionKind::CalTemp);
    Register<CZeroCalTempAction>(ActionKind::ZeroCalTemp);
    Register<CSetBitsAction>(ActionKind::SetBits);
    Register<CSecurityLevelAction>(ActionKind::SecurityLevel);
    Register<CPrintConfigAction>(ActionKind::PrintConfig);
    // Passes the function's address through a static call, so it applies to the class and not to
    // one action; nothing is printed here.
    CPrintConfigAction::SetSettingsPrinter(&PrintMiniLXSettings);
    Register<CTubeConfigAction>(ActionKind::TubeConfig);
    Register<CTubeConfigLTAction>(ActionKind::TubeConfigLT);
    Register<C_CalAction>(ActionKind::Calibration);
    Register<C_PrintCalAction>(ActionKind::PrintCal);
    Register<CAdjustVacuumAction>(ActionKind::AdjustVacuum);
    Register<CTrainSensorSvc>(ActionKind::TrainSensorSvc);
    // A rinse made from the menu or a stored tray edits its number of rinses in the module's dialog.
    RegisterMiniLXAction(ActionKind::Rinse, [](C_Viscometer& instrument) -> std::unique_ptr<Action> {
        // Kept in a local so that the editor is set before the caller receives the rinse. Through
        // Register it would be returned straight from Create, without this editor.
        auto rinse = CRinseAction::Create(instrument);
        rinse->SetEditor(&CRinseActionEditor::Edit);
        return rinse;
    });
}

} // namespace MINI_LX
