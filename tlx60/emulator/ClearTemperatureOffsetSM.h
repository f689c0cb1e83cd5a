#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Clears the temperature offset of a temperature ("CO"): the bath forgets its calibration there, the
// test methods drop that test temperature and the sensor training stored for it is deleted. Not
// abortable; lets the same procedures in as a temperature change.
//
// Parameter bytes: temperature (signed 32-bit little-endian). Fewer than 4 raise std::out_of_range.
class ORVANTA_EXPORT ClearTemperatureOffsetSM : public ProcedureMachine {
public:
    explicit ClearTemperatureOffsetSM(const StateMachineParams& params);
    ~ClearTemperatureOffsetSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);

private:
    std::int32_t m_temperature;
};

} // namespace E_TLX62
