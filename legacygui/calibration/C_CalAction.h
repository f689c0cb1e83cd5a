#pragma once

// "Calibration": the catalogue action that opens the calibration view of its instrument.

#include "legacygui/config/CViewAction.h"

namespace LX_41 {

class ORVANTA_EXPORT C_CalAction : public CViewAction {
public:
    static constexpr int kCatalogueId = 12;
    explicit C_CalAction(CTrayViscometer& instrument);
};

} // namespace LX_41
