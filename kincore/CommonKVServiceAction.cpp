/*
 * Connects service actions to the kinematic instrument they were built with. Both queries fetch
 * the instrument's current status and look up the action's element in it, reaching the instrument
 * through a downcast of the base's reference.
 */
#include "kincore/CommonKVServiceAction.h"

#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/KVOperationStatus.h"

namespace KV_COMMON {

CommonKVServiceAction::CommonKVServiceAction(const ORVANTA_CMN::ActionDescription& description,
                                             IKinematicInstrument& instrument)
    : CommonInstrServiceAction(description, instrument) {}

std::wstring CommonKVServiceAction::CurrentOperationStatus() {
    // The pointer may be null; FormatOperationStatus() is handed that null and the element index.
    const std::shared_ptr<const IKinematicInstrumentStatus> status = KinematicInstrument().currentStatus();
    return FormatOperationStatus(status.get(), ElementIndex());
}

bool CommonKVServiceAction::WaitForOperationFinish() {
    const std::shared_ptr<const IKinematicInstrumentStatus> status = KinematicInstrument().currentStatus();
    return status && status->trayIsBusy(ElementIndex());
}

IKinematicInstrument& CommonKVServiceAction::KinematicInstrument() const {
    // The constructor takes only kinematic instruments.
    return static_cast<IKinematicInstrument&>(Instrument());
}

} // namespace KV_COMMON
