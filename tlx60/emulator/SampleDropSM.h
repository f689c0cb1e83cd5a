#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Drains the tube ("SD") until the bottom sensor clears, plus the drain extension; the bath measures
// the efflux time on the way. Abortable.
//
// Parameter bytes: status value (16-bit big-endian), drain time in 10 ms (16-bit big-endian; 0
// untimed), use default parameters. Fewer than 5 raise std::out_of_range.
class ORVANTA_EXPORT SampleDropSM : public ProcedureMachine {
public:
    explicit SampleDropSM(const StateMachineParams& params);
    ~SampleDropSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
