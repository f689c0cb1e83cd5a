#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Gives the bath the target of the procedure's bath settings (bytes 1-4).
class SetBathTempState : public ProcedureState {
public:
    // Raises std::out_of_range when the bytes cannot hold the target.
    explicit SetBathTempState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    std::int32_t m_target;
};

} // namespace E_TLX62
