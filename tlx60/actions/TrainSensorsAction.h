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

// Trains the sensors of a viscometer tube ("TT") and waits while the tray is busy. The "PowerLevel"
// is chosen by the tube's sensor type when the action is made (1000 µW for optical sensors, 6500 for
// thermal ones); a caller may change it before the run.
class ORVANTA_EXPORT TrainSensorsAction final : public CommonServiceAction {
    struct ConstructionKey {};

public:
    static constexpr const wchar_t* kOpticalPowerLevel = L"1000";
    static constexpr const wchar_t* kThermalPowerLevel = L"6500";

    static std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                        std::uint8_t elementIndex);
    static ORVANTA_CMN::ActionDescription actionDescription();

    TrainSensorsAction(ConstructionKey, KV_COMMON::IKinematicInstrument& instrument,
                       std::uint8_t elementIndex);

private:
    void LoadCommandVector() override;

    // The tube, which on a TLX62 is also the bath.
    const std::uint8_t m_elementIndex;
};

} // namespace TLX60
