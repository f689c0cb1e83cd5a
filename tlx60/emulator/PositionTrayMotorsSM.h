#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Moves the tray to a position and the elevator to a height ("PM"), homing first when needed and
// parking the preheat arm and the elevator before the tray turns. The moves are chosen by the
// constructor from the motor status at that moment. Abortable.
//
// Parameter bytes: target tray position, target elevator position. Fewer than 2 raise
// std::out_of_range.
class ORVANTA_EXPORT PositionTrayMotorsSM : public ProcedureMachine {
public:
    explicit PositionTrayMotorsSM(const StateMachineParams& params);
    ~PositionTrayMotorsSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
