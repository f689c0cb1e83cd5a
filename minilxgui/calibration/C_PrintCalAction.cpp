/*
 * Describes a MiniLX as the owner of its calibration records and hands that to the legacy
 * certificate action.
 */
#include "minilxgui/calibration/C_PrintCalAction.h"

#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/calibration/C_CalVw.h"

#include <mutex>

namespace MINI_LX {

LX_41::CalibrationOwner CalibrationOwnerOf(C_Viscometer& instrument) {
    ViscometerData& data = instrument.Data();
    std::lock_guard lock(data);
    // Port "sMiniLX" with address "1" gives the prefix "sMiniLX:1-".
    return {data.portName + L':' + data.address + L'-', C_CalVw::kRecordSuffix, data.name, data.serialNumber};
}

// The lambda keeps a reference, so the instrument must outlive the action.
C_PrintCalAction::C_PrintCalAction(C_Viscometer& instrument)
    : LX_41::C_PrintCalAction(instrument, [&instrument] { return CalibrationOwnerOf(instrument); }) {}

std::unique_ptr<C_PrintCalAction> C_PrintCalAction::Create(C_Viscometer& instrument) {
    return std::make_unique<C_PrintCalAction>(instrument);
}

} // namespace MINI_LX
