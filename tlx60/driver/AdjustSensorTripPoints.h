#pragma once

#include "platform/system/Export.h"
#include "tlx60/protocol/CommonKVCommand.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ORVANTA_CMN {
class IInstrument;
}

namespace TLX60 {

// Moves the tube sensors' trip points by "TripPointDelta". Line: "CAT", the element byte (from the
// context), the delta as signed 16 bits; answered by the status reply.
class ORVANTA_EXPORT AdjustSensorTripPoints : public KV_COMMON::CommonKVCommand {
public:
    static constexpr std::int16_t kOpticalDelta = 40;
    static constexpr std::int16_t kThermalDelta = 80;

    // The default delta follows the sensor type of the element's tube. Throws
    // HVXCMN::HVXInvalidArgumentException when the instrument is not a kinematic instrument.
    static std::shared_ptr<AdjustSensorTripPoints>
    create(ORVANTA_CMN::IInstrument& instrument, std::uint8_t element,
           std::shared_ptr<ORVANTA_CMN::ICommandClient> client);

    std::wstring commandText() override;

private:
    AdjustSensorTripPoints(const std::wstring& addressText, std::int16_t delta,
                           std::shared_ptr<ORVANTA_CMN::ICommandClient> client);
};

} // namespace TLX60
