#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Switches the bath's status polling as byte 1 says.
class SetPollingStatusState : public ProcedureState {
public:
    // Raises std::out_of_range when the bytes are shorter than 2.
    explicit SetPollingStatusState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const bool m_pollingOn;
};

} // namespace E_TLX62
