/*
 * Turns the parameter bytes and the bath's present condition into a fixed list of states for one
 * pull. The constructor first reads everything it decides on, then queues the timing hand-over,
 * the tray moves, the optional preheat and draw delay, and the fill. Motions come as a start state
 * followed by its wait state. A change of homing or preheat settings after construction does not
 * alter the list.
 */
#include "tlx60/emulator/SampleFillSM.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/MotionStartState.h"
#include "tlx60/emulator/MotionWaitState.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/RestrictedParamsFields.h"
#include "tlx60/emulator/SendTimingParametersState.h"
#include "tlx60/emulator/StartPreheatState.h"
#include "tlx60/emulator/StartSampleFillState.h"
#include "tlx60/emulator/WaitSampleDrawDelayState.h"
#include "tlx60/emulator/WaitSampleFillState.h"

namespace E_TLX62 {

namespace {

constexpr std::size_t kParameterBytes = 7;
constexpr std::size_t kTrayPositionOffset = 0;
constexpr std::size_t kTargetBulbOffset = 1;
namespace samplefillsm {
constexpr std::size_t kStatusOffset = 2;
constexpr std::size_t kDefaultParamsOffset = 6;
} // namespace samplefillsm
// Sequence values: the first pull of a sample (which may preheat) and a pull from anywhere; both
// bring the vial under the tube.
constexpr std::int16_t kFirstPull = 1;
constexpr std::int16_t kAnyPull = -1;
constexpr std::int32_t kLastBulb = 4;
constexpr std::uint32_t kRaised = 2;
constexpr std::uint32_t kArmIn = 1;
// Preheat types that do not preheat the vial before the pull.
constexpr std::uint32_t kNoPreheat = 0;
constexpr std::uint32_t kPreheatInTube = 2;

} // namespace

SampleFillSM::SampleFillSM(const StateMachineParams& params)
    : ProcedureMachine(params, "SampleFillSM", true) {
    requireParameterBytes(params.parameterBytes, kParameterBytes, "SampleFillSM");
    const std::vector<std::uint8_t>& bytes = params.parameterBytes;
    const std::uint8_t trayPosition = parameterByte(bytes, kTrayPositionOffset);
    const std::int32_t targetBulb = parameterByte(bytes, kTargetBulbOffset);
    // The status value doubles as the sequence. The signed cast turns 0xFFFF into -1, which is
    // kAnyPull, and 0x0001 is kFirstPull; any other value pulls without a move to a tray position.
    const auto sequence = std::int16_t(parameterWordBE(bytes, samplefillsm::kStatusOffset));
    Instrument& instrument = *params.instrument;
    const bool homed = instrument.trayMotorsHomed(params.bath);
    const PreheatSettings preheat = instrument.getPreheatSettings(params.bath);
    const RestrictedParams timing = instrument.getRestrictedParams(
        params.bath, parameterByte(bytes, samplefillsm::kDefaultParamsOffset) != 0);
    // Only a first pull can preheat here, and only with a type other than 0 and 2: type 1 with
    // sequence 1 does, type 1 with sequence 2 does not.
    const bool preheatFirst =
        sequence == kFirstPull && preheat.type != kNoPreheat && preheat.type != kPreheatInTube;

    addState(std::make_shared<SendTimingParametersState>(params, timing));
    // Homing is queued ahead of the position move and left out when the motors are already homed.
    if (!homed) {
        addState(std::make_shared<StartTrayHomeState>(params));
        addState(std::make_shared<WaitTrayHomeState>(params));
    }
    addState(std::make_shared<WaitTrayInState>(params));
    if (sequence == kFirstPull || sequence == kAnyPull) {
        addState(std::make_shared<StartTrayPositionState>(params, trayPosition));
        addState(std::make_shared<WaitTrayPositionState>(params, trayPosition));
    }
    addState(std::make_shared<StartTrayElevateState>(params, kRaised));
    addState(std::make_shared<WaitTrayElevateState>(params, kRaised));
    if (preheatFirst) {
        addState(std::make_shared<StartPreheatState>(params));
        addState(std::make_shared<WaitPreheatPositionState>(params, kArmIn));
    }
    // Sequence 1 waits the draw delay for bulb 4 but not for bulb 2, while sequence -1 waits for
    // every bulb.
    if ((sequence == kFirstPull && targetBulb == kLastBulb) || sequence == kAnyPull)
        addState(
            std::make_shared<WaitSampleDrawDelayState>(params, restricted_params::drawDelaySeconds(timing)));
    addState(std::make_shared<StartSampleFillState>(params, targetBulb));
    addState(std::make_shared<WaitSampleFillState>(params, targetBulb));
}

SampleFillSM::~SampleFillSM() = default;

std::shared_ptr<E_TLX60::StateMachine> SampleFillSM::create(const StateMachineParams& params) {
    return std::make_shared<SampleFillSM>(params);
}

} // namespace E_TLX62
