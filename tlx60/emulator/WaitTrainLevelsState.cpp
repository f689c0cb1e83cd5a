/*
 * Polls the bath for its training levels and, once they are marked ready, passes them to the
 * model. The values are used only after the ready check, and levels that arrive late still win
 * over an expired timer.
 */
#include "tlx60/emulator/WaitTrainLevelsState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

#include <list>

namespace E_TLX62 {

namespace {

constexpr std::int64_t kTimeoutMs = 2000;

} // namespace

WaitTrainLevelsState::WaitTrainLevelsState(const StateMachineParams& params)
    : ProcedureState(params), m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State> WaitTrainLevelsState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!m_timerStarted) {
        m_timer.setDurationMs(kTimeoutMs);
        m_timerStarted = true;
    }
    const SensorValues levels = m_params.instrument->getTrainingLevels(m_params.bath);
    if (!levels.ready)
        return m_timer.expired() ? finishWith(bathCode(kTimeout), 1) : stay();
    try {
        // A refusal by the model and an exception from it end the procedure with different codes,
        // 0x23 and 0x24; the exception is logged as well.
        if (!model().setSensorVoltages(m_params.bath, {levels.values.begin(), levels.values.end()}))
            return finishWith(bathCode(kNotStored), 1);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        return finishWith(bathCode(kStoreFailed), 1);
    }
    return next;
}

} // namespace E_TLX62
