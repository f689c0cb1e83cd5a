/*
 * Sends the bath the one start command that belongs to the template argument and moves on in the
 * same call, leaving the waiting to a separate state.
 */
#include "tlx60/emulator/WashStartState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

template <WashAction kAction>
WashStartState<kAction>::WashStartState(const StateMachineParams& params, std::int32_t solvent)
    : ProcedureState(params, washActionOpCode(kAction)), m_solvent(solvent) {}

template <WashAction kAction>
std::shared_ptr<E_TLX60::State>
WashStartState<kAction>::execute(const std::shared_ptr<E_TLX60::State>& next) {
    Instrument& instrument = *m_params.instrument;
    // The argument is a compile-time constant, so each instantiation can reach just one case.
    switch (kAction) {
    case WashAction::EmptyCup:
        instrument.startEmptyCup(m_params.bath);
        break;
    case WashAction::Wash:
        instrument.startWash(m_params.bath, m_solvent);
        break;
    case WashAction::BPipeWash:
        instrument.startBPipeWash(m_params.bath, m_solvent);
        break;
    case WashAction::DryBPipe:
        instrument.startDryBPipe(m_params.bath);
        break;
    case WashAction::DryTube:
        instrument.startDryTube(m_params.bath);
        break;
    }
    return next;
}

// The member definitions are in a source file, so users of the template link against these
// instantiations. A new action needs a line here and a matching extern declaration.
template class WashStartState<WashAction::EmptyCup>;
template class WashStartState<WashAction::Wash>;
template class WashStartState<WashAction::BPipeWash>;
template class WashStartState<WashAction::DryBPipe>;
template class WashStartState<WashAction::DryTube>;

} // namespace E_TLX62
