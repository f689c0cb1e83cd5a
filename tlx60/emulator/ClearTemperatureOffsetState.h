#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Has the bath clear the offset of the temperature of bytes 0-3.
class ClearTemperatureOffsetState : public ProcedureState {
public:
    // Raises std::out_of_range when the bytes are shorter than 4.
    explicit ClearTemperatureOffsetState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    std::int32_t m_temperature;
};

} // namespace E_TLX62
