/*
 * Opens the archive's save or restore dialog from edit; the worker has nothing to do in either
 * action. Both check the user's level first, so a user who may not apply the action is not told
 * about unread settings, and both return true whatever the outcome.
 */
#include "minilx/actions/CInstrSettingsActions.h"

#include "legacy/actions/CInstrSettingsActions.h"
#include "legacy/driver/IViscometerServices.h"
#include "minilx/driver/C_Viscometer.h"

namespace MINI_LX {

std::unique_ptr<CSaveInstrAction> CSaveInstrAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CSaveInstrAction>(instrument);
}

std::wstring CSaveInstrAction::GetActionName(C_Viscometer& instrument) { return CSaveInstrAction(instrument).getName(); }

bool CSaveInstrAction::edit() {
    if (UserMayApply() && !LX_41::TellSettingsUnread(Viscometer()))
        Viscometer().Services().saveSettingsAs(Viscometer());
    return true;
}

std::unique_ptr<CLoadInstrAction> CLoadInstrAction::Create(C_Viscometer& instrument) {
    return std::make_unique<CLoadInstrAction>(instrument);
}

std::wstring CLoadInstrAction::GetActionName(C_Viscometer& instrument) { return CLoadInstrAction(instrument).getName(); }

bool CLoadInstrAction::edit() {
    if (!UserMayApply() || LX_41::TellSettingsUnread(Viscometer()))
        return true;
    C_Viscometer& instrument = Viscometer();
    // 1 is the sample information alone: nothing the instrument holds has changed.
    if (instrument.Services().chooseSettings(instrument) < 2)
        return true;
    // The restored values go out to the instrument here, the three parameter sets first and the
    // bath's set point after them.
    instrument.SendAdvancedParams(false);
    instrument.SendTestParams(false);
    instrument.SendWashParams(false);
    instrument.SendTargetTemperature(instrument.GetConfiguredTemperature(), true);
    return true;
}

} // namespace MINI_LX
