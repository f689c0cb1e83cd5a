#pragma once

#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Starts the bath's thermal soak with the test parameters its procedure read.
class StartThermalSoakState : public ProcedureState {
public:
    // The status value is bytes 0-1 (big-endian); raises std::out_of_range without them.
    StartThermalSoakState(const StateMachineParams& params, const TestParams& testParams);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    const TestParams m_testParams;
};

} // namespace E_TLX62
