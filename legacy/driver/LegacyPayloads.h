#pragma once

// The payload bytes of every legacy command, built from copies of the instrument record (each
// element contributes its low eight bits; multi-byte values high byte first unless said).

#include "platform/system/Export.h"

#include <cstdint>
#include <optional>
#include <string>

namespace LX_41 {

class ViscometerSettings;

namespace Payload {

// Flag bytes of the parameter commands (CPR, CPT, CPW, CKV) and of CTE.
constexpr std::uint8_t kParamsFlagSet = 0x81, kParamsFlagClear = 0x01;
constexpr std::uint8_t kTargetFlagSet = 0x80, kTargetFlagClear = 0x40;
// Status target temperatures and CTE travel in hundredths of a degree Celsius.
ORVANTA_EXPORT int TargetHundredths(double celsius);

ORVANTA_EXPORT std::string Abort(int side);
ORVANTA_EXPORT std::string AdvanceTray(int side, std::uint8_t flag);
// Sleep and wake delays in eighths of a second.
ORVANTA_EXPORT std::string EnergySaver(std::uint32_t sleepDelay, std::uint32_t wakeDelay);
// Nothing when a C constant is not a positive number: its reciprocal would be sent.
ORVANTA_EXPORT std::optional<std::string> TubeConstants(bool flag, const ViscometerSettings& tube1,
                                                         const ViscometerSettings& tube2);
ORVANTA_EXPORT std::string OTSetting(bool high);
// lowByteFirst: the simulated instrument reads its two 16-bit fields low byte first.
ORVANTA_EXPORT std::string AdvancedParams(bool flag, const ViscometerSettings& tube1,
                                          const ViscometerSettings& tube2, bool lowByteFirst);
// withUnits: firmware 1.03 and later take the soak time units too.
ORVANTA_EXPORT std::string TestParams(bool flag, const ViscometerSettings& tube1, const ViscometerSettings& tube2,
                                      bool withUnits);
ORVANTA_EXPORT std::string WashParams(bool flag, const ViscometerSettings& tube1, const ViscometerSettings& tube2);
ORVANTA_EXPORT std::string SerialNumber(const std::wstring& text);
ORVANTA_EXPORT std::string InstrumentOptions(bool dual);
ORVANTA_EXPORT std::string StartTest(int side, bool firstRun, bool wetRun);
ORVANTA_EXPORT std::string StartWash(int side, bool solventA, bool solventB);
// bath: the bath's index in byte 0 for a build with a bath per tube (0 for the single bath).
ORVANTA_EXPORT std::string TargetTemperature(bool flag, const ViscometerSettings& tube1, int bath = 0);

} // namespace Payload
} // namespace LX_41
