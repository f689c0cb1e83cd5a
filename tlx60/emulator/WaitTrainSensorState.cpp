#include "tlx60/emulator/WaitTrainSensorState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

namespace E_TLX62 {

WaitTrainSensorState::WaitTrainSensorState(const StateMachineParams& params) : ProcedureState(params, 40) {}

std::shared_ptr<E_TLX60::State> WaitTrainSensorState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    Instrument& instrument = *m_params.instrument;
    if (instrument.getActivityFlags(m_params.bath).training)
        return stay();
    const std::uint8_t trained = instrument.getTrainedSensors(m_params.bath);
    // The open mask is asked for as the firmware does, but not stored: a sensor neither trained nor
    // shorted is stored as open.
    instrument.getOpenSensors(m_params.bath);
    const std::uint8_t shorted = instrument.getShortedSensors(m_params.bath);
    try {
        if (!model().setTrainedStatus(m_params.bath, trained, shorted))
            return finishWith(bathCode(kNotStored), 1);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        return finishWith(bathCode(kStoreFailed), 1);
    }
    return next;
}

} // namespace E_TLX62
