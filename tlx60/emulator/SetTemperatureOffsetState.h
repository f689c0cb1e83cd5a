#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Gives the bath the offset of bytes 4-7 for the temperature of bytes 0-3.
class SetTemperatureOffsetState : public ProcedureState {
public:
    // Raises std::out_of_range when the bytes are shorter than 8.
    explicit SetTemperatureOffsetState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    std::int32_t m_temperature;
    std::int32_t m_offset;
};

} // namespace E_TLX62
