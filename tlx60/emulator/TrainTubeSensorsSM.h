#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Trains the four tube sensors at a power level ("TT") and stores their trained status and training
// voltages under the bath's current tube and temperature. Abortable.
//
// Parameter bytes: power level (unsigned 16-bit little-endian). Fewer than 2 raise std::out_of_range.
class ORVANTA_EXPORT TrainTubeSensorsSM : public ProcedureMachine {
public:
    explicit TrainTubeSensorsSM(const StateMachineParams& params);
    ~TrainTubeSensorsSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
