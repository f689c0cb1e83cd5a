#include "tlx60/emulator/PreheatSampleSM.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/MotionWaitState.h"
#include "tlx60/emulator/StartPreheatState.h"
#include "tlx60/emulator/WaitPreheatState.h"

namespace E_TLX62 {

namespace {

namespace preheatsamplesm {
constexpr std::uint32_t kArmIn = 1;
} // namespace preheatsamplesm

} // namespace

PreheatSampleSM::PreheatSampleSM(const StateMachineParams& params)
    : ProcedureMachine(params, "PreheatSampleSM", true) {
    // Without a preheat type there is nothing to do: the procedure ends at its first step.
    if (params.instrument->getPreheatSettings(params.bath).type == 0)
        return;
    addState(std::make_shared<StartPreheatState>(params));
    addState(std::make_shared<WaitPreheatPositionState>(params, preheatsamplesm::kArmIn));
    addState(std::make_shared<WaitPreheatState>(params));
}

PreheatSampleSM::~PreheatSampleSM() = default;

std::shared_ptr<E_TLX60::StateMachine> PreheatSampleSM::create(const StateMachineParams& params) {
    return std::make_shared<PreheatSampleSM>(params);
}

} // namespace E_TLX62
