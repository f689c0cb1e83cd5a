#pragma once

#include "framework/IInstrument.h"
#include "framework/TemperatureUnits.h"
#include "kincore/TubeSensorType.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {
struct ActionDescription;
}

namespace KV_COMMON {

class IKinematicInstrumentStatus;
class ITestMethod;
class KVDropCriteria;

// A kinematic viscometer as test actions, archives and the user interface see it. Bath arguments
// are bath indices. Tubes are numbered across the baths: those of bath 0 first, then those of bath 1,
// numTubesInBath of each. Optional abilities (ISupportsBathCooling, IMethodUserInfoProvider and the
// framework's IMultiTemperatureInfoProvider and IControlSource) are found by dynamic cast; a missing
// one means the instrument lacks the ability. Called from action threads, tray threads and the user
// interface thread; implementations serialise what they share.
class ORVANTA_EXPORT IKinematicInstrument : public ORVANTA_CMN::IInstrument {
public:
    ~IKinematicInstrument() override = default;

    // The decoded last status; empty before the first status reply.
    virtual std::shared_ptr<const IKinematicInstrumentStatus> currentStatus() const = 0;
    virtual const ORVANTA_CMN::ActionDescription& defaultMethod(std::uint8_t bath) const = 0;
    // Writes the instrument's own drop criteria of the bath into the set; an instrument without its
    // own leaves the set as it is.
    virtual void dropCriteria(KVDropCriteria& criteria, std::uint8_t bath) const = 0;
    // A copy, with its parameters, of the bath's test method that the description names.
    virtual std::shared_ptr<ITestMethod> getTestMethodCopy(const ORVANTA_CMN::ActionDescription& method,
                                                           std::uint8_t bath) const = 0;
    virtual std::uint8_t numBaths() const = 0;
    virtual std::uint8_t numTubeSensors(std::uint8_t bath) const = 0;
    virtual std::uint8_t numTubesInBath(std::uint8_t bath) const = 0;
    virtual TubeSensorType sensorType(std::uint8_t bath) const = 0;
    virtual bool temperatureCalibrated(std::uint8_t bath) const = 0;
    virtual double temperatureOffset(std::uint8_t bath) const = 0;
    virtual double temperatureTolerance(std::uint8_t bath) const = 0;
    // The units in which the bath's temperatures are shown.
    virtual ORVANTA_CMN::TemperatureUnits temperatureUnits(std::uint8_t bath) const = 0;
    virtual std::uint8_t traySize(std::uint8_t bath) const = 0;
    virtual std::wstring tubeID(std::uint8_t bath) const = 0;
};

} // namespace KV_COMMON
