/*
 * Passes the request to the instrument and hands on to the next state in the same call; no answer
 * is looked at here.
 */
#include "tlx60/emulator/GetNumberOfMicroBoardsAttachedState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

GetNumberOfMicroBoardsAttachedState::GetNumberOfMicroBoardsAttachedState(const StateMachineParams& params)
    : ProcedureState(params) {}

std::shared_ptr<E_TLX60::State>
GetNumberOfMicroBoardsAttachedState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    m_params.instrument->requestAttachedBoards(m_params.bath);
    return next;
}

} // namespace E_TLX62
