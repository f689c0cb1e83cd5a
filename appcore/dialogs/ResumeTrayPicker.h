#pragma once

// The paused trays to resume: a tray is offered when its instrument can resume it.

#include "appcore/dialogs/TrayPicker.h"

namespace APPCORE {

class ORVANTA_EXPORT ResumeTrayPicker : public TrayPicker {
public:
    using TrayPicker::TrayPicker;

protected:
    void updateTrays() override;
};

} // namespace APPCORE
