/*
 * Fills the state shared by the tube types; the sensor count is one more than the bulbs, so two
 * bulbs give three sensors.
 */
#include "kincore/TubeTypeBase.h"

#include <utility>

namespace KV_COMMON {

TubeTypeBase::TubeTypeBase(TubeTypeDescription description, std::uint8_t numBulbs, TubeSensorType sensorType)
    : m_description(std::move(description)), m_numSensors(std::uint8_t(numBulbs + 1)),
      m_sensorType(sensorType) {}

} // namespace KV_COMMON
