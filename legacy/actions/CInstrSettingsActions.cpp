#include "legacy/actions/CInstrSettingsActions.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacy/protocol/LegacyTexts.h"
#include "viscocommon/ExceptionInfo.h"

namespace LX_41 {

bool TellSettingsUnread(C_Viscometer& instrument) {
    const std::wstring refusal = instrument.UnreadSettingsRefusal();
    if (refusal.empty())
        return false;
    instrument.Services().tellUser(refusal);
    return true;
}

bool CSaveInstrAction::edit() {
    if (UserMayApply() && !TellSettingsUnread(Instrument()))
        Instrument().Services().saveSettingsAs(Instrument());
    return true;
}

bool CLoadInstrAction::edit() {
    if (!UserMayApply() || TellSettingsUnread(Instrument()))
        return true;
    CTrayViscometer& instrument = Instrument();
    if (instrument.Services().chooseSettings(instrument) > 1) {
        instrument.SendAdvancedParams(false, &instrument);
        instrument.SendTestParams(false, &instrument);
        instrument.SendWashParams(false, &instrument);
        // A stored C of 0 or less has no command form: the instrument keeps its constants, and the
        // user is told so rather than left to believe them restored.
        if (!instrument.SendTubeConstants(false, &instrument))
            instrument.Services().reportError(ErrorRecord(LoadLegacyString(kStrConstantsNotSent), {}));
        instrument.SendTargetTemperatures(&instrument);
    }
    return true;
}

} // namespace LX_41
