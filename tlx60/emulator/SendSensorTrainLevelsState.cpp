/*
 * Reads the stored voltages and trip points from the model, hands both to the bath in one call and
 * moves on.
 */
#include "tlx60/emulator/SendSensorTrainLevelsState.h"

#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"

#include <list>

namespace E_TLX62 {

namespace {

// Fills the record from the front of the list: missing entries stay 0 and surplus ones are
// dropped. The list {500, 510} gives 500, 510 and then zeros; ready is 1 even for an empty list.
SensorValues firstFour(const std::list<std::uint16_t>& values) {
    SensorValues result;
    result.values.fill(0);
    result.ready = 1;
    std::size_t sensor = 0;
    for (auto value = values.begin(); value != values.end() && sensor < result.values.size(); ++value)
        result.values[sensor++] = *value;
    return result;
}

} // namespace

SendSensorTrainLevelsState::SendSensorTrainLevelsState(const StateMachineParams& params)
    : ProcedureState(params) {}

std::shared_ptr<E_TLX60::State>
SendSensorTrainLevelsState::execute(const std::shared_ptr<E_TLX60::State>& next) {
    std::list<std::uint16_t> voltages;
    std::list<std::uint16_t> tripPoints;
    const bool voltagesRead = model().getSensorVoltages(m_params.bath, voltages);
    const bool tripPointsRead = voltagesRead && model().getTripPoints(m_params.bath, tripPoints);
    // A failure of either read clears both lists, so voltages are not sent without their trip
    // points.
    if (!tripPointsRead) {
        voltages.clear();
        tripPoints.clear();
    }
    m_params.instrument->sendSensorTrainLevels(m_params.bath, firstFour(voltages), firstFour(tripPoints));
    return next;
}

} // namespace E_TLX62
