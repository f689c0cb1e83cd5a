/*
 * Waits for the bath's trip points and, when the parameter bytes ask for it, stores them in the
 * model. The store flag is read once at construction; the values come from the same answer that
 * reported ready.
 */
#include "tlx60/emulator/WaitSetTripPointsState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/ParameterBytes.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

#include <list>

namespace E_TLX62 {

namespace {

constexpr std::int64_t kTimeoutMs = 5000;
constexpr std::size_t kStoreFlagOffset = 2;

} // namespace

WaitSetTripPointsState::WaitSetTripPointsState(const StateMachineParams& params)
    : ProcedureState(params, 41), m_store(parameterByte(params.parameterBytes, kStoreFlagOffset) != 0),
      m_timer(makeTimer()) {}

std::shared_ptr<E_TLX60::State> WaitSetTripPointsState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    if (!m_timerStarted) {
        m_timer.setDurationMs(kTimeoutMs);
        m_timerStarted = true;
    }
    const SensorValues tripPoints = m_params.instrument->getTripPointStatus(m_params.bath);
    // The time-out applies only while the values are not ready, so a late answer seen at the last
    // poll is still used.
    if (!tripPoints.ready)
        return m_timer.expired() ? finishWith(bathCode(kTimeout), 1) : stay();
    if (!m_store)
        return next;
    try {
        // A refused store and a store that throws end the procedure with different codes, and just
        // the latter is logged.
        if (!model().setTripPoints(m_params.bath, {tripPoints.values.begin(), tripPoints.values.end()}))
            return finishWith(bathCode(kNotStored), 1);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        return finishWith(bathCode(kStoreFailed), 1);
    }
    return next;
}

} // namespace E_TLX62
