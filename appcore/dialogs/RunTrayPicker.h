#pragma once

// The trays to run: a tray is offered when its instrument can run it.

#include "appcore/dialogs/TrayPicker.h"

namespace APPCORE {

class ORVANTA_EXPORT RunTrayPicker : public TrayPicker {
public:
    using TrayPicker::TrayPicker;

protected:
    void updateTrays() override;
};

} // namespace APPCORE
