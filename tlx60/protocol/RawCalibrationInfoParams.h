#pragma once

#include "platform/system/Export.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace TLX60 {

// One entry of the reply to "QCI": a temperature at which a bath is calibrated for tubes of a number
// of sensors. Eight bytes: the temperature (signed 32, thousandths of a degree), the bath index, the
// sensor count, the enabled flag and one unused byte.
struct ORVANTA_EXPORT RawCalibrationInfoParams {
    static constexpr std::size_t kEntryBytes = 8;

    std::int32_t temperature = 0;
    std::uint8_t bath = 0;
    std::uint8_t numTubeSensors = 0;
    std::uint8_t enabled = 0;

    // In degrees.
    double degrees() const { return temperature / 1000.0; }

    // data: the reply after "QCI", entries until no character is left. Throws
    // HVXCMN::HVXConversionException when the last entry is incomplete.
    static std::vector<RawCalibrationInfoParams> decode(std::wstring_view data);

    bool operator==(const RawCalibrationInfoParams&) const = default;
};

} // namespace TLX60
