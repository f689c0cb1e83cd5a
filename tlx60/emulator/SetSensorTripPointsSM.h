#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Sets the tube sensors' trip points ("ST") and stores the values the bath reports when asked to.
// Abortable.
//
// Parameter bytes: trip-point delta (16-bit little-endian), store flag. Fewer than 3 raise
// std::out_of_range.
class ORVANTA_EXPORT SetSensorTripPointsSM : public ProcedureMachine {
public:
    explicit SetSensorTripPointsSM(const StateMachineParams& params);
    ~SetSensorTripPointsSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);
};

} // namespace E_TLX62
