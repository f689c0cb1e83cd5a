#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Adjusts the tube sensors' run-time trip points ("AT"); stores nothing. Abortable.
//
// Parameter bytes: trip-point delta (16-bit little-endian). Fewer than 2 raise std::out_of_range.
class ORVANTA_EXPORT AdjustSensorRuntimeTripPointsSM : public ProcedureMachine {
public:
    explicit AdjustSensorRuntimeTripPointsSM(const StateMachineParams& params);
    ~AdjustSensorRuntimeTripPointsSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
