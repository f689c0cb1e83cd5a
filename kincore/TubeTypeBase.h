#pragma once

#include "kincore/ITubeType.h"
#include "platform/system/Export.h"

namespace KV_COMMON {

// What every tube type class holds: its description (copied at construction), sensor count and
// sensor type. The concrete classes only supply their own values.
class ORVANTA_EXPORT TubeTypeBase : public ITubeType {
public:
    const TubeTypeDescription& description() const override { return m_description; }
    std::uint8_t numTubeSensors() const override { return m_numSensors; }
    TubeSensorType sensorType() const override { return m_sensorType; }
    std::uint16_t typeID() const override { return m_description.typeID(); }

protected:
    TubeTypeBase(TubeTypeDescription description, std::uint8_t numBulbs, TubeSensorType sensorType);

private:
    TubeTypeDescription m_description;
    std::uint8_t m_numSensors;
    TubeSensorType m_sensorType;
};

} // namespace KV_COMMON
