/*
 * Provides one wait state for three parts of a wash, with the part fixed at compile time. The
 * constructor takes the countdown from the wash parameters, but the bath's activity flag alone
 * decides when to advance. A flag that is clear at the first poll advances at once, so the part
 * must already be running when this state is entered.
 */
#include "tlx60/emulator/TimedWashWaitState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

namespace {

// Seconds in the wash parameters.
constexpr std::size_t kDryTubeSeconds = 0;  // unsigned 16-bit
constexpr std::size_t kDryBPipeSeconds = 2; // unsigned 16-bit
constexpr std::size_t kEmptyCupSeconds = 21;

std::int32_t secondsOf(WashAction action, const WashParams& wash) {
    switch (action) {
    case WashAction::EmptyCup:
        return wash[kEmptyCupSeconds];
    case WashAction::DryBPipe:
        return readField<std::uint16_t>(wash, kDryBPipeSeconds);
    case WashAction::DryTube:
        return readField<std::uint16_t>(wash, kDryTubeSeconds);
    case WashAction::Wash:
    case WashAction::BPipeWash:
        break;
    }
    // Reached by the two washing actions, which have no seconds field here; the three instantiated
    // actions return above.
    return -1;
}

bool running(WashAction action, const ActivityFlags& flags) {
    switch (action) {
    case WashAction::EmptyCup:
        return flags.emptyingCup != 0;
    case WashAction::DryBPipe:
        return flags.dryingBPipe != 0;
    case WashAction::DryTube:
        return flags.dryingTube != 0;
    case WashAction::Wash:
    case WashAction::BPipeWash:
        break;
    }
    return false;
}

} // namespace

template <WashAction kAction>
TimedWashWaitState<kAction>::TimedWashWaitState(const StateMachineParams& params, const WashParams& wash)
    : ProcedureState(params, washActionOpCode(kAction)) {
    setCountdown(secondsOf(kAction, wash));
}

template <WashAction kAction>
std::shared_ptr<E_TLX60::State>
TimedWashWaitState<kAction>::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!running(kAction, m_params.instrument->getActivityFlags(m_params.bath)))
        return next;
    countDown();
    return stay();
}

// The members are defined in this file, so another action needs its own instantiation here.
template class TimedWashWaitState<WashAction::EmptyCup>;
template class TimedWashWaitState<WashAction::DryBPipe>;
template class TimedWashWaitState<WashAction::DryTube>;

} // namespace E_TLX62
