#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Has the bath load the offset stored for a temperature of its procedure.
class GetTemperatureOffsetState : public ProcedureState {
public:
    // `temperature` belongs to the procedure and is read when the state runs.
    GetTemperatureOffsetState(const StateMachineParams& params, const std::int32_t* temperature);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::int32_t* const m_temperature;
};

} // namespace E_TLX62
