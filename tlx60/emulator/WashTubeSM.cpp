/*
 * Builds the complete wash sequence in the constructor, as a chain of start and wait states chosen
 * by the flag byte and the bath's wash parameters. Checks come first, so a refused wash leaves no
 * machine behind. The wash parameters are fetched once, and that copy selects the states, is sent
 * to the bath and is given to the cup and drying waits.
 */
#include "tlx60/emulator/WashTubeSM.h"

#include "tlx60/emulator/BathErrorCode.h"
#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/MotionStartState.h"
#include "tlx60/emulator/MotionWaitState.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/RinseCountWaitState.h"
#include "tlx60/emulator/SendWashParametersState.h"
#include "tlx60/emulator/TimedWashWaitState.h"
#include "tlx60/emulator/WashStartState.h"
#include "utilities/HVXException.h"

#include <boost/throw_exception.hpp>

namespace E_TLX62 {

namespace {

// Wash flags.
constexpr std::uint8_t kDefaultParams = 1u << 3;
constexpr std::uint8_t kSkipEmptyCup = 1u << 4;
// Solvent s is washed with when bit 7 - s is set.
constexpr std::uint8_t kSolvent0 = 1u << 7;
constexpr std::int32_t kSolventCount = 3;
constexpr std::size_t kWashBPipeOffset = 25;
constexpr std::uint16_t kNotHomed = 0x0A;
constexpr std::uint32_t kRaised = 2;
constexpr std::uint32_t kLowered = 0;

} // namespace

WashTubeSM::WashTubeSM(const StateMachineParams& params) : ProcedureMachine(params, "WashTubeSM", true) {
    // Runs before the motor check, so an empty vector is reported as too short even when the
    // motors are not homed.
    requireParameterBytes(params.parameterBytes, 1, "WashTubeSM");
    Instrument& instrument = *params.instrument;
    if (!instrument.trayMotorsHomed(params.bath)) {
        // The firmware's own throw location travels with the refusal.
        HVXCMN::HVXHardwareException refusal("A hardware exception occurred.");
        refusal << boost::throw_function("E_TLX62::WashTubeSM::WashTubeSM")
                << boost::throw_file("WashTubeSM62") << boost::throw_line(__LINE__)
                << HVXCMN::tagErrorCode(bathErrorCode(kNotHomed, params.bath))
                << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
        boost::throw_exception(refusal);
    }
    const std::uint8_t flags = parameterByte(params.parameterBytes, 0);
    const WashParams wash = instrument.getWashParams(params.bath, (flags & kDefaultParams) != 0);
    const bool washBPipe = wash[kWashBPipeOffset] != 0;

    // The bath gets its parameters before the first action that depends on them, and the tray must
    // be in before it is raised.
    addState(std::make_shared<SendWashParametersState>(params, wash));
    addState(std::make_shared<WaitTrayInState>(params));
    addState(std::make_shared<StartTrayElevateState>(params, kRaised));
    addState(std::make_shared<WaitTrayElevateState>(params, kRaised));
    if (!(flags & kSkipEmptyCup)) {
        addState(std::make_shared<StartEmptyCupState>(params));
        addState(std::make_shared<WaitCupEmptyState>(params, wash));
    }
    for (std::int32_t solvent = 0; solvent < kSolventCount; ++solvent) {
        // Flags 0xA0 have bits 7 and 5 set, so solvents 0 and 2 are used and solvent 1 is skipped.
        if (!(flags & (kSolvent0 >> solvent)))
            continue;
        addState(std::make_shared<StartWashState>(params, solvent));
        addState(std::make_shared<WaitWashState>(params));
        // The B pipe is rinsed with the same solvent straight after the tube, before the next
        // solvent starts.
        if (washBPipe) {
            addState(std::make_shared<StartBPipeWashState>(params, solvent));
            addState(std::make_shared<WaitBPipeWashState>(params));
        }
    }
    // Depends on the parameters alone, so the B pipe is dried even when no solvent was chosen.
    if (washBPipe) {
        addState(std::make_shared<StartDryBPipeState>(params));
        addState(std::make_shared<WaitDryBPipeState>(params, wash));
    }
    // Added whatever the flags say: a wash with no solvent still dries the tube and lowers the
    // tray.
    addState(std::make_shared<StartDryTubeState>(params));
    addState(std::make_shared<WaitDryTubeState>(params, wash));
    addState(std::make_shared<StartTrayElevateState>(params, kLowered));
    addState(std::make_shared<WaitTrayElevateState>(params, kLowered));
}

WashTubeSM::~WashTubeSM() = default;

std::shared_ptr<E_TLX60::StateMachine> WashTubeSM::create(const StateMachineParams& params) {
    return std::make_shared<WashTubeSM>(params);
}

} // namespace E_TLX62
