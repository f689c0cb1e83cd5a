#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Washes the tube ("SW"): hands the bath its wash parameters, raises the tray, empties the cup,
// rinses with the chosen solvents (and the B pipe with each when the parameters say so), dries and
// lowers the tray again. Abortable.
//
// Parameter bytes: wash flags (bit 3 default parameters, bit 4 skip emptying the cup, bits 7, 6, 5
// solvents 0, 1, 2). An empty vector raises std::out_of_range. Refuses with an
// HVXCMN::HVXHardwareException carrying 0x400A (left) or 0x200A (right) when the tray motors are not
// homed.
class ORVANTA_EXPORT WashTubeSM : public ProcedureMachine {
public:
    explicit WashTubeSM(const StateMachineParams& params);
    ~WashTubeSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
