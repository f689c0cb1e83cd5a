/*
 * Counts rinse cycles from the changes of the bath's step code between calls, and moves on once
 * the bath's washing flag for this action is clear.
 */
#include "tlx60/emulator/RinseCountWaitState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

namespace {

// The bath's first step of a cycle with solvent 0, 1 and 2.
constexpr std::int32_t kWashFirstSteps[] = {21, 23, 25};
constexpr std::int32_t kBPipeFirstSteps[] = {27, 29, 31};

bool firstStepOfCycle(WashAction action, std::int32_t step) {
    const std::int32_t* const steps = action == WashAction::Wash ? kWashFirstSteps : kBPipeFirstSteps;
    return step == steps[0] || step == steps[1] || step == steps[2];
}

} // namespace

template <WashAction kAction>
RinseCountWaitState<kAction>::RinseCountWaitState(const StateMachineParams& params)
    : ProcedureState(params) {}

template <WashAction kAction>
std::shared_ptr<E_TLX60::State>
RinseCountWaitState<kAction>::execute(const std::shared_ptr<E_TLX60::State>& next) {
    Instrument& instrument = *m_params.instrument;
    const ActivityFlags flags = instrument.getActivityFlags(m_params.bath);
    if (!(kAction == WashAction::Wash ? flags.washing : flags.bPipeWashing))
        return next;
    const std::int32_t step = instrument.getCurrentStep(m_params.bath);
    m_opCode = std::uint8_t(step);
    if (!firstStepOfCycle(kAction, step)) {
        m_armed = true;
    } else if (m_armed) {
        // With solvent 0 the polled steps 21, 21, 22, 33, 34, 21 give the counts 1, 1, 1, 1, 1, 2:
        // any other step arms the counter and the next first step counts once.
        m_value = ++m_cycles;
        m_armed = false;
    }
    return stay();
}

// The member bodies are in this file and the header declares both instances extern, so each action
// needs its instantiation here to link.
template class RinseCountWaitState<WashAction::Wash>;
template class RinseCountWaitState<WashAction::BPipeWash>;

} // namespace E_TLX62
