#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Switches the bath's TE coolers as byte 14 of the bath settings says.
class SetTECoolersState : public ProcedureState {
public:
    // Raises std::out_of_range when the bytes cannot hold the flag.
    explicit SetTECoolersState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    bool m_on;
};

} // namespace E_TLX62
