#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Preheats the sample ("PH"): moves the preheat arm in and waits out the preheat. A bath without a
// preheat type gets no states and the procedure ends at its first step without error. Abortable;
// takes no parameter bytes.
class ORVANTA_EXPORT PreheatSampleSM : public ProcedureMachine {
public:
    explicit PreheatSampleSM(const StateMachineParams& params);
    ~PreheatSampleSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
