#include "legacy/tlx40/CTlx40Actions.h"

#include "legacy/driver/IViscometerServices.h"
#include "legacy/tlx40/CTlx40Viscometer.h"

namespace LX_40 {

CLoadInstrAction::CLoadInstrAction(CTlx40Viscometer& instrument)
    : LX_41::CLoadInstrAction(instrument), m_driver(instrument) {}

bool CLoadInstrAction::edit() {
    if (!UserMayApply() || LX_41::TellSettingsUnread(m_driver))
        return true;
    // 0: cancelled; 1: only sample information restored, nothing for the instrument.
    if (m_driver.Services().chooseSettings(m_driver) > 1)
        m_driver.RestoreRemoteParams();
    return true;
}

} // namespace LX_40
