#pragma once

#include "kincore/ITubeSensorStatus.h"
#include "kincore/KVSensorStatus.h"
#include "kincore/KVTestResult.h"
#include "platform/system/Export.h"
#include "utilities/HVXException.h"

#include <cstdint>
#include <memory>
#include <string>

namespace KV_COMMON {

// The decoded snapshot of one status reply of a kinematic viscometer. A snapshot is not changed
// once published, except that a communication loss marks it; readers on any thread hold it by
// shared pointer.
class ORVANTA_EXPORT IKinematicInstrumentStatus {
public:
    virtual ~IKinematicInstrumentStatus() = default;
    virtual double currentTemperature(std::uint8_t bath) const = 0;
    virtual HVXCMN::HVXExceptionLevel errorLevel() const = 0;
    virtual bool instrumentIsBusy() const = 0;
    virtual std::wstring instrumentStatus() const = 0;
    virtual std::uint16_t instrumentStatusCode() const = 0;
    virtual const std::wstring& lastCommandRcvd() const = 0;
    virtual std::wstring lastError() const = 0;
    // 0 when there was no error.
    virtual std::uint16_t lastErrorCode() const = 0;
    virtual KVTestResult lastTestResult(std::uint8_t bath) const = 0;
    virtual KVSensorStatus sensorCoveredStatus(std::uint8_t bath) const = 0;
    virtual double targetTemperature(std::uint8_t bath) const = 0;
    virtual bool temperatureIsCalibrated(std::uint8_t bath) const = 0;
    virtual bool trayIsBusy(std::uint8_t bath) const = 0;
    virtual bool trayPositionInitialized(std::uint8_t bath) const = 0;
    virtual bool traySampleIsLoaded(std::uint8_t bath) const = 0;
    virtual std::uint8_t traySamplePosition(std::uint8_t bath) const = 0;
    virtual std::wstring trayStatus(std::uint8_t bath) const = 0;
    virtual std::uint16_t trayStatusCode(std::uint8_t bath) const = 0;
    // 0xFFFF when no operation runs.
    virtual std::uint16_t trayStatusOpCount(std::uint8_t bath) const = 0;
    // Seconds; 0xFFFFFFFF when no operation runs.
    virtual std::uint32_t trayStatusOpTimeCount(std::uint8_t bath) const = 0;
    virtual std::shared_ptr<ITubeSensorStatus> tubeSensorStatus(std::uint8_t sensor,
                                                                std::uint8_t bath) const = 0;
    virtual KVSensorStatus sensorLearnedStatus(std::uint8_t bath) const = 0;
    virtual KVSensorStatus sensorOpenedStatus(std::uint8_t bath) const = 0;
    virtual KVSensorStatus sensorShortedStatus(std::uint8_t bath) const = 0;
};

} // namespace KV_COMMON
