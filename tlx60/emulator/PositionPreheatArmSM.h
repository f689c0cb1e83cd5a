#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Moves the preheat arm ("PA"). Abortable.
//
// Parameter bytes: target arm position. An empty vector raises std::out_of_range.
class ORVANTA_EXPORT PositionPreheatArmSM : public ProcedureMachine {
public:
    explicit PositionPreheatArmSM(const StateMachineParams& params);
    ~PositionPreheatArmSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
