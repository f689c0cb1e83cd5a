#pragma once

#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Follows the liquid down the tube sensors and stops the drain once the bottom sensor has cleared
// plus the drain extension: that percentage of the time the liquid took from sensor 1 to sensor 0.
// Without liquid seen the drain runs the whole maximum drain time after sensor 1 was seen clear.
// Ends the procedure with 0x0F (level 0) when the bottom sensor is not reached within the maximum
// drain time; that drain is left running. Counts the seconds up.
class WaitTubeDrainState : public ProcedureState {
public:
    static constexpr std::uint16_t kDrainTimeout = 0x0F;

    // Status value bytes 0-1 (big-endian); raises std::out_of_range without them.
    WaitTubeDrainState(const StateMachineParams& params, const RestrictedParams& timing);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    // True once the bottom sensor has cleared.
    bool sensorStep();

    const std::int64_t m_maxDrainMs;
    const std::int64_t m_extensionPercent;
    ProcedureTimer m_drainLimit;
    ProcedureTimer m_completion;
    std::uint8_t m_watched = 8;
    bool m_started = false;
    bool m_liquidSeen = false;
    bool m_completionArmed = false;
    bool m_done = false;
};

} // namespace E_TLX62
