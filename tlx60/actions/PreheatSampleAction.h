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

// Preheats a sample on the element of the context ("PH") and waits while the tray is busy.
class ORVANTA_EXPORT PreheatSampleAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument);
    static ORVANTA_CMN::ActionDescription actionDescription();

    PreheatSampleAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument);

private:
    void LoadCommandVector() override;
};

} // namespace TLX60
