/*
 * Joins the calibration view's title and maker to the general view action's constructor.
 */
#include "legacygui/calibration/C_CalAction.h"

#include "legacygui/calibration/C_CalVw.h"

namespace LX_41 {

C_CalAction::C_CalAction(CTrayViscometer& instrument)
    : CViewAction(instrument, C_CalVw::kTitle, L"Calibration Action", MakerOf<C_CalVw>()) {}

} // namespace LX_41
