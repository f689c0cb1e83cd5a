#pragma once

#include "framework/ActionDescription.h"
#include "platform/system/Export.h"
#include "tlx60/actions/CommonConfigAction.h"

#include <cstdint>
#include <memory>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace ORVANTA_CMN {
class IAction;
}

namespace TLX60 {

// Edits a bath's temperature settings (classification "Temperature"): a run sends the edited values
// ("BT") and reads back the bath temperature table ("QBT") and the tube table ("QPU") that they
// change.
class ORVANTA_EXPORT TemperatureConfigurationAction final : public CommonConfigAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    TemperatureConfigurationAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                                   std::uint8_t elementIndex);

    // Replaces the edited copies by fresh copies of the driver's parameters.
    void refresh() override;

private:
    void LoadCommandVector() override;

    const std::uint8_t m_elementIndex;
};

} // namespace TLX60
