#pragma once

// "Print Calibration Certificate" of the MiniLX: the legacy certificate action on the records the
// MiniLX calibration view keeps ("<port>:<address>-<tube>:<temperature>.MINILXCAL").

#include "legacygui/calibration/C_PrintCalAction.h"

#include <memory>
#include <string>

namespace MINI_LX {

class C_Viscometer;

// The MiniLX as the certificate's owner: its record prefix and suffix, its name and serial number.
ORVANTA_EXPORT LX_41::CalibrationOwner CalibrationOwnerOf(C_Viscometer& instrument);

class ORVANTA_EXPORT C_PrintCalAction : public LX_41::C_PrintCalAction {
public:
    explicit C_PrintCalAction(C_Viscometer& instrument);

    static std::unique_ptr<C_PrintCalAction> Create(C_Viscometer& instrument);
    static std::wstring GetActionName(C_Viscometer& instrument) { return C_PrintCalAction(instrument).getName(); }
};

} // namespace MINI_LX
