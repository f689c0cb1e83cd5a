#pragma once

// The trays to abort: a tray is offered when its instrument can abort it.

#include "appcore/dialogs/TrayPicker.h"

namespace APPCORE {

class ORVANTA_EXPORT AbortTrayPicker : public TrayPicker {
public:
    using TrayPicker::TrayPicker;

protected:
    void updateTrays() override;
};

} // namespace APPCORE
