#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <memory>

namespace E_TLX62 {

// Switches the bath's status polling and puts its microcontroller into the boot loader ("EB"). Not
// abortable; may run nested over a temperature procedure.
//
// Parameter bytes: boot-loader port, polling flag (non-zero = on). Fewer than 2 raise
// std::out_of_range.
class ORVANTA_EXPORT EnterBootloaderSM : public ProcedureMachine {
public:
    explicit EnterBootloaderSM(const StateMachineParams& params);
    ~EnterBootloaderSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
