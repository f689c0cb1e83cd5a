#pragma once

// The payload bytes of the MiniLX commands, built from copies of the records. Firmware versions are
// in hundredths (2.35 is 235). 16-bit fields of the tube record go high byte first to a real
// instrument and low byte first to the simulated one; CIT, CSP and CTE are always high byte first.

#include "minilx/record/ViscometerSettings.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace MINI_LX::Payload {

ORVANTA_EXPORT std::string AdvancedParams(bool store, const ViscometerSettingsFields& tube, int firmware, bool simulated);
ORVANTA_EXPORT std::string TestParams(bool store, const ViscometerSettingsFields& tube, int firmware, bool simulated);
ORVANTA_EXPORT std::string ModifiedTestParams(std::uint32_t packed, std::uint8_t extra, int firmware, bool simulated);
ORVANTA_EXPORT std::string WashParams(bool store, const ViscometerSettingsFields& tube, int firmware, bool simulated);
// The set point is the temperature plus 45 on low-temperature models; a negative correction goes as
// the one's complement of its hundredths.
ORVANTA_EXPORT std::string TargetTemperature(bool store, double temperature, bool lowTemperature, double tolerance,
                                             double correction);
ORVANTA_EXPORT std::string OpticalTripPoint(double level);
ORVANTA_EXPORT std::string SerialNumber(const std::wstring& text);
ORVANTA_EXPORT std::string InstrumentOptions(bool flag, std::uint8_t a, std::uint8_t b);
ORVANTA_EXPORT std::string StartTest(std::uint8_t position, bool flag0, bool flag1);
ORVANTA_EXPORT std::string Wash(bool flag0, bool flag1, bool flag2, bool flag3, int firmware);
ORVANTA_EXPORT std::string TwoBytes(int first, int second); // CMP, CPM: the low byte of each
ORVANTA_EXPORT std::string Word(std::uint16_t value);        // high byte first

} // namespace MINI_LX::Payload
