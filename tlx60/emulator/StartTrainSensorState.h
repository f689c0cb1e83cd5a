#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Starts the training of the tube sensors at the power level of bytes 0-1 (little-endian).
class StartTrainSensorState : public ProcedureState {
public:
    // Raises std::out_of_range when the bytes are shorter than 2.
    explicit StartTrainSensorState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::uint16_t m_powerLevel;
};

} // namespace E_TLX62
