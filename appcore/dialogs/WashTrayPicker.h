#pragma once

// The trays to wash: a tray is offered when its instrument could run or resume it.

#include "appcore/dialogs/TrayPicker.h"

namespace APPCORE {

class ORVANTA_EXPORT WashTrayPicker : public TrayPicker {
public:
    using TrayPicker::TrayPicker;

protected:
    void updateTrays() override;
};

} // namespace APPCORE
