#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Soaks the sample in the tube for the soak time of the level it was filled to ("TS"). Abortable.
//
// Parameter bytes: status value (unsigned 16-bit big-endian, shown while soaking), use default
// parameters (non-zero: the test parameters of the bath's default method in the model). Fewer than
// 3 raise std::out_of_range.
class ORVANTA_EXPORT ThermalSoakSM : public ProcedureMachine {
public:
    explicit ThermalSoakSM(const StateMachineParams& params);
    ~ThermalSoakSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
