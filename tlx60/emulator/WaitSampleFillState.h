#pragma once

#include "tlx60/emulator/ProcedureState.h"

namespace E_TLX62 {

// Watches the pull of the sample: with a target bulb, sensor 0 must be reached within the maximum
// bulb 1 fill time, sensor 1 (or higher) within that time again, and the fill must stop within the
// maximum tube fill time after that; otherwise the fill is stopped and the procedure ends with
// 0x10 or 0x11 (level 0). A fill to bulb 0 is not supervised and lasts at least 2 s. Counts the
// seconds up and shows the bath's current step.
class WaitSampleFillState : public ProcedureState {
public:
    static constexpr std::uint16_t kBulb1FillExceeded = 0x10;
    static constexpr std::uint16_t kTubeFillExceeded = 0x11;

    // Status value bytes 2-3 (big-endian), use-default-parameters byte 6; raises std::out_of_range
    // without them.
    WaitSampleFillState(const StateMachineParams& params, std::int32_t targetBulb);
    std::shared_ptr<E_TLX60::State> execute(const std::shared_ptr<E_TLX60::State>& next) override;

private:
    std::shared_ptr<E_TLX60::State> fail(std::uint16_t number);
    void showProgress();

    // Sensor of the target bulb (2, 4 or 8); 0 leaves the fill unsupervised.
    const std::uint8_t m_targetSensor;
    const bool m_defaultParams;
    ProcedureTimer m_timer;
    bool m_timerStarted = false;
    int m_phase = 0;
};

} // namespace E_TLX62
