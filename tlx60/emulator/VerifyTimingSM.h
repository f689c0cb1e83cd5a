#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Verifies the bath's timing electronics ("VT"). Abortable; takes no parameter bytes.
class ORVANTA_EXPORT VerifyTimingSM : public ProcedureMachine {
public:
    explicit VerifyTimingSM(const StateMachineParams& params);
    ~VerifyTimingSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
