#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonServiceAction.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
}

namespace TLX60 {

// Moves the preheat arm of the element of the context to its "Arm Position" ("PA") and waits for the motion
// to end.
class ORVANTA_EXPORT PreheatArmPositionAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument);
    static ORVANTA_CMN::ActionDescription actionDescription();

    PreheatArmPositionAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument);

private:
    void LoadCommandVector() override;
};

} // namespace TLX60
