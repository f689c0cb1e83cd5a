#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Stores whether the bath's TE coolers are on (off for a bath without them). Always advances; an
// error it records ends the procedure when it is the last state.
class StoreInitialTECoolersStatusState : public ProcedureState {
public:
    static constexpr std::uint16_t kSettingsMissing = 0x02;
    static constexpr std::uint16_t kStoreFailed = 0x3A;

    explicit StoreInitialTECoolersStatusState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;
};

} // namespace E_TLX62
