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

// Clears the temperature offset of the bath of the context ("CO"), then reads back the bath
// temperature table ("QBT") and, on firmware above 1.15, the calibration and method tables ("QCI",
// "QPM") that the offset changes. Waits while the tray is busy. Offers no parameters.
class ORVANTA_EXPORT ClearTemperatureOffsetAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    ClearTemperatureOffsetAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                                 std::uint8_t elementIndex);

private:
    void LoadCommandVector() override;

    // The bath the caller made the action for; the commands act on the element of the context.
    const std::uint8_t m_elementIndex;
};

} // namespace TLX60
