#pragma once

#include "appcore/instruments/ViscometerInstrument.h"
#include "framework/IConfigurableWithCopy.h"
#include "platform/system/Export.h"

#include <cstdint>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace KV_COMMONGUI {

// An instrument as the kinematic-viscosity views and maintenance actions see it: the legacy
// instrument (names, tray count) and its parameters, plus the kinematic driver behind it. The GUI
// library declares it and an instrument module implements it. The legacy operations, the parameter
// lookup and the names are also called on maintenance worker threads; implementations answer them on
// any thread. The order of the operations is shared by separately built modules and must not change.
class ORVANTA_EXPORT IInterimViscometerInstrument : public virtual ViscometerInstrument,
                                                    public virtual ORVANTA_CMN::IConfigurableWithCopy {
public:
    // The driver behind the instrument: the same object for as long as this one lives.
    virtual KV_COMMON::IKinematicInstrument& kinematicInstrument() = 0;
    // Tube and tray indices start at 0. The views count trays with getTrayCount, not tubeCount.
    virtual std::uint8_t tubeCount() = 0;
    virtual std::uint8_t sensorCount(std::uint8_t tube) = 0;
    virtual bool tubeHasTray(std::uint8_t tube) = 0;
    virtual std::uint8_t traySize(std::uint8_t tray) = 0;

    ~IInterimViscometerInstrument() override = default;
};

} // namespace KV_COMMONGUI
