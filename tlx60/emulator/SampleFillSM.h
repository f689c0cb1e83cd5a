#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Pulls a sample into the tube ("SP"): hands the bath its timing parameters, homes the tray when
// needed, brings the vial under the tube, raises it, preheats and waits the draw delay where the
// sequence asks for it, then fills to the target bulb under sensor supervision. The course is fixed
// by the constructor from the motors, preheat and timing parameters at that moment. Abortable.
//
// Parameter bytes: tray position, target bulb, status value (16-bit big-endian; 1 and 0xFFFF move
// the tray), pull time in 10 ms (16-bit big-endian; 0 untimed), use default parameters. Fewer than
// 7 raise std::out_of_range.
class ORVANTA_EXPORT SampleFillSM : public ProcedureMachine {
public:
    explicit SampleFillSM(const StateMachineParams& params);
    ~SampleFillSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
