#pragma once

// The trays to pause: a tray is offered when its instrument can pause it, with the choice of pausing
// now or after the current sample. A tray whose pause after the sample is pending already opens
// chosen, with "After current sample"; the others open with "Now".

#include "appcore/dialogs/TrayPicker.h"

namespace APPCORE {

class ORVANTA_EXPORT PauseTrayPicker : public TrayPicker {
public:
    using TrayPicker::TrayPicker;

protected:
    void updateTrays() override;
};

} // namespace APPCORE
