#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonServiceAction.h"

#include <memory>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
}

namespace TLX60 {

// Moves the tray of the element of the context to the position and elevation that the context's
// second and third numbers give ("PM") and waits for the motion to end. Its command, and so its
// parameter list, is made at the first run.
class ORVANTA_EXPORT TrayPositionAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument);
    static ORVANTA_CMN::ActionDescription actionDescription();

    TrayPositionAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument);

private:
    void LoadCommandVector() override;
};

} // namespace TLX60
