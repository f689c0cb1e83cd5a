#include "tlx60/emulator/WaitNumberOfMicroBoardsAttachedState.h"

#include "tlx60/emulator/Instrument.h"

namespace E_TLX62 {

namespace {

constexpr std::int64_t kOverallMs = 15'000;
constexpr std::int64_t kRetryMs = 1'000;
// Answers that are no count yet.
constexpr std::uint8_t kNoAnswer = 0;
constexpr std::uint8_t kPending = 255;

} // namespace

WaitNumberOfMicroBoardsAttachedState::WaitNumberOfMicroBoardsAttachedState(const StateMachineParams& params,
                                                                           std::uint8_t* boardCount)
    : ProcedureState(params), m_boardCount(boardCount), m_overall(makeTimer()), m_retry(makeTimer()) {}

std::shared_ptr<E_TLX60::State>
WaitNumberOfMicroBoardsAttachedState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!m_timersStarted) {
        m_overall.setDurationMs(kOverallMs);
        m_retry.setDurationMs(kRetryMs);
        m_timersStarted = true;
    }
    const std::uint8_t count = m_params.instrument->getAttachedBoardsStatus(m_params.bath);
    if (count != kNoAnswer && count != kPending && count != *m_boardCount) {
        *m_boardCount = count;
        return next;
    }
    if (!m_overall.expired()) {
        if (m_retry.expired()) {
            m_params.instrument->requestAttachedBoards(m_params.bath);
            m_retry.restart();
            // Looks again at the next poll, and arms the wake-up for the next retry.
            requestStepNow();
        }
        return stay();
    }
    // Asking for "no count" boards one by one would block the bath for minutes.
    queueError(bathCode(kTimeout), 0);
    *m_boardCount = 0;
    return next;
}

} // namespace E_TLX62
