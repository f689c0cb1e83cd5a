#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Waits for the sensor training to end, then stores each sensor as trained, shorted or open under
// the bath's current tube and temperature. No time-out.
class WaitTrainSensorState : public ProcedureState {
public:
    static constexpr std::uint16_t kNotStored = 0x21;
    static constexpr std::uint16_t kStoreFailed = 0x22;

    explicit WaitTrainSensorState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
