#pragma once

#include "framework/ActionDescription.h"
#include "framework/CommonInstrServiceAction.h"
#include "platform/system/Export.h"

#include <string>

namespace KV_COMMON {

class IKinematicInstrument;

// Base of the service actions of a kinematic instrument (homing, positioning, washing, training
// sensors, calibrating). Adds the tray's progress text and the rule by which a tray operation is
// waited for. Threads as the framework's service action.
class ORVANTA_EXPORT CommonKVServiceAction : public ORVANTA_CMN::CommonInstrServiceAction {
protected:
    // The instrument must outlive the action.
    CommonKVServiceAction(const ORVANTA_CMN::ActionDescription& description, IKinematicInstrument& instrument);

    // The tray status of the action's element with its operation count and elapsed time.
    std::wstring CurrentOperationStatus() override;
    // Whether the last status shows the element's tray busy; false before the first status.
    bool WaitForOperationFinish() override;

private:
    IKinematicInstrument& KinematicInstrument() const;
};

} // namespace KV_COMMON
