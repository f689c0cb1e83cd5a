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

// Starts the bath timing verification of the element of the context ("VT"), which the user times with a
// stopwatch, and waits for it to end.
class ORVANTA_EXPORT TimingVerificationAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument);
    static ORVANTA_CMN::ActionDescription actionDescription();

    TimingVerificationAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument);

private:
    void LoadCommandVector() override;
};

} // namespace TLX60
