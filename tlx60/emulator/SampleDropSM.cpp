/*
 * Builds the tube drain from two states, one that starts it and one that waits for it with the
 * timing parameters read here.
 */
#include "tlx60/emulator/SampleDropSM.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "tlx60/emulator/StartTubeDrainState.h"
#include "tlx60/emulator/WaitTubeDrainState.h"

namespace E_TLX62 {

SampleDropSM::SampleDropSM(const StateMachineParams& params)
    : ProcedureMachine(params, "SampleDropSM", true) {
    // The length is checked first, so short bytes raise before the bath is asked for anything; a
    // nonzero byte 4 then selects the default parameters.
    requireParameterBytes(params.parameterBytes, 5, "SampleDropSM");
    const bool defaultParams = parameterByte(params.parameterBytes, 4) != 0;
    const RestrictedParams timing = params.instrument->getRestrictedParams(params.bath, defaultParams);
    addState(std::make_shared<StartTubeDrainState>(params));
    addState(std::make_shared<WaitTubeDrainState>(params, timing));
}

SampleDropSM::~SampleDropSM() = default;

std::shared_ptr<E_TLX60::StateMachine> SampleDropSM::create(const StateMachineParams& params) {
    return std::make_shared<SampleDropSM>(params);
}

} // namespace E_TLX62
