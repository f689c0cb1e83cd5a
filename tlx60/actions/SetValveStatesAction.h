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

// Switches the valves and pumps of the element of the context to its "ValveStates" ("VS"); the reply is the
// end.
class ORVANTA_EXPORT SetValveStatesAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    SetValveStatesAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                         std::uint8_t elementIndex);

private:
    void LoadCommandVector() override;

    // The bath the caller made the action for; the commands act on the element of the context.
    const std::uint8_t m_elementIndex;
};

} // namespace TLX60
