#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Homes the tray, elevator and preheat-arm motors of a bath ("HM"). Abortable; takes no parameter
// bytes.
class ORVANTA_EXPORT HomeTrayMotorsSM : public ProcedureMachine {
public:
    explicit HomeTrayMotorsSM(const StateMachineParams& params);
    ~HomeTrayMotorsSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
