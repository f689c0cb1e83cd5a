#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Waits for a running preheat to end ("WP"), counting down the minimum preheat time. Abortable; takes
// no parameter bytes.
class ORVANTA_EXPORT WaitPreheatSM : public ProcedureMachine {
public:
    explicit WaitPreheatSM(const StateMachineParams& params);
    ~WaitPreheatSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
