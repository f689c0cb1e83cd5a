#pragma once

// The TLX-40's own forms of the family's actions.

#include "legacy/actions/CInstrSettingsActions.h"

namespace LX_40 {

class CTlx40Viscometer;

// Restoring saved settings: the TLX-40 takes its parameters one tube and one command at a time, so
// the restored settings go out as the driver's parameter restore does (CPR, CPT, CPW per tube,
// then CTE, each awaited and followed by its pause), on the caller's thread. Refusals and
// time-outs are reported one by one; the action itself always succeeds.
class ORVANTA_EXPORT CLoadInstrAction : public LX_41::CLoadInstrAction {
public:
    explicit CLoadInstrAction(CTlx40Viscometer& instrument);
    bool edit() override;

private:
    CTlx40Viscometer& m_driver;
};

} // namespace LX_40
