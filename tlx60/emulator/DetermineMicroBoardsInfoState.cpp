/*
 * Collects a bath's board records one at a time over many short steps. While no request is open,
 * execute sends one for m_boardIndex; the following steps poll for its answer until it arrives or
 * the timer expires, then move to the next index. Once the index reaches the count, the collected
 * list is stored and the bath is told to reload its table.
 */
#include "tlx60/emulator/DetermineMicroBoardsInfoState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kBoardTimeoutMs = 2000;

} // namespace

DetermineMicroBoardsInfoState::DetermineMicroBoardsInfoState(const StateMachineParams& params,
                                                             const std::uint8_t* boardCount)
    : ProcedureState(params), m_boardCount(boardCount), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State>
DetermineMicroBoardsInfoState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    Instrument& instrument = *m_params.instrument;
    if (!m_awaitingBoard) {
        // The count is read through the pointer at each request, not at construction; a count of 0
        // goes straight to the table reload.
        if (m_boardIndex >= *m_boardCount) {
            storeInventory();
            instrument.loadBoardTable(m_params.bath);
            return next;
        }
        instrument.requestBoardInfo(m_params.bath, m_boardIndex);
        m_timer.setDurationMs(kBoardTimeoutMs);
        m_timer.restart();
        m_awaitingBoard = true;
        requestStepNow();
        return stay();
    }
    const BoardInfo answer = instrument.getBoardInfoResponse(m_params.bath);
    // Firmware version 0 means no answer yet. The answer is tested before the timer, so one
    // present on the step where time runs out still counts.
    if (answer.firmwareVersion != 0)
        m_collectedBoards.push_back(std::make_shared<BoardInfo>(answer));
    else if (!m_timer.expired())
        return stay();
    // Reached after an answer and after a timeout alike: with 3 boards and board 1 silent, boards
    // 0 and 2 are collected.
    ++m_boardIndex;
    m_awaitingBoard = false;
    requestStepNow();
    return stay();
}

void DetermineMicroBoardsInfoState::storeInventory() {
    // The inventory is only replaced, never deleted first: boards that did not answer this time are
    // no reason to forget what the bath had.
    if (m_collectedBoards.empty())
        return;
    try {
        model().setMicroBoards(m_collectedBoards, m_params.bath);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        queueError(bathCode(kStoreFailed), 0);
    }
}

} // namespace E_TLX62
