#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Stores a temperature offset for a temperature ("TO") and waits until the bath is stable with it.
// Abortable; lets the same procedures in as a temperature change.
//
// Parameter bytes: temperature (signed 32-bit), offset (signed 32-bit), little-endian. Fewer than 8
// raise std::out_of_range.
class ORVANTA_EXPORT ChangeTemperatureOffsetSM : public ProcedureMachine {
public:
    explicit ChangeTemperatureOffsetSM(const StateMachineParams& params);
    ~ChangeTemperatureOffsetSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);

private:
    std::int32_t m_temperature;
    std::int32_t m_offset;
};

} // namespace E_TLX62
