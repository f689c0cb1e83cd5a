#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Starts the bath's boot loader on the port of byte 0.
class RunBootloaderState : public ProcedureState {
public:
    // Raises std::out_of_range when the bytes are empty.
    explicit RunBootloaderState(const StateMachineParams& params);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const std::uint8_t m_bootloaderPort;
};

} // namespace E_TLX62
