#include "legacy/actions/CInstrSettingsActions.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"

namespace LX_41 {

bool CSaveInstrAction::edit() {
    if (UserMayApply())
        Instrument().Services().saveSettingsAs(Instrument());
    return true;
}

bool CLoadInstrAction::edit() {
    if (!UserMayApply())
        return true;
    CTrayViscometer& instrument = Instrument();
    if (instrument.Services().chooseSettings(instrument) > 1) {
        instrument.SendAdvancedParams(false, &instrument);
        instrument.SendTestParams(false, &instrument);
        instrument.SendWashParams(false, &instrument);
        instrument.SendTubeConstants(false, &instrument);
        instrument.SendTargetTemperatures(&instrument);
    }
    return true;
}

} // namespace LX_41
