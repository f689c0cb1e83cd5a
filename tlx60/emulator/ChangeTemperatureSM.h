#pragma once

#include "tlx60/emulator/ProcedureMachine.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <memory>

namespace E_TLX62 {

// Brings a bath to new temperature settings ("BT", and each bath's stored settings at start-up):
// sets the target, stores the accepted settings, loads the offset at the new temperature, switches
// the TE coolers, waits 30 s of stability and hands the bath its sensor training for that
// temperature. Not abortable; lets the motion, wash, boot-loader and temperature procedures run
// nested.
//
// Parameter bytes: the 15-byte bath settings (units, target, tolerance, offset, calibrated flag,
// TE coolers flag; integers little-endian). Fewer raise std::out_of_range.
class ORVANTA_EXPORT ChangeTemperatureSM : public ProcedureMachine {
public:
    // The last-seen target before the first poll.
    static constexpr std::int32_t kNoTarget = 2147483647;

    explicit ChangeTemperatureSM(const StateMachineParams& params);
    ~ChangeTemperatureSM() override;

    static std::shared_ptr<E_TLX60::StateMachine> create(const StateMachineParams& params);

private:
    // The target last seen on the bath; starts at kNoTarget so that the first poll sees a change.
    std::int32_t m_lastTarget;
    std::int32_t m_target;
};

} // namespace E_TLX62
