#pragma once

// The TLX-40 build of the legacy driver: one bath; a 15-byte status record without counter, sensor
// or diagnostic bytes, with two acknowledgement bytes and the Ready bit sent inverted; no
// clear-error, energy-saver or tube-constant command; the "LX40" record form (no schedules, soak
// times always in seconds). The driver that speaks it is CTlx40Viscometer.

#include "legacy/driver/LegacyProfile.h"
#include "platform/system/Export.h"

#include <cstdint>
#include <string>

namespace LX_40 {

// Status bytes: 0-1 actual temperature, 2-3 target, 4-5 tube states, 6 flags, 7 and 8 the two
// acknowledgement bytes, 9-12 efflux times, 13-14 code letters. The fields the TLX-40 lacks
// (counter, sensors, diagnostics, sleeping bit) name bytes past the record, which stay 0.
constexpr LX_41::StatusLayout kTlx40Status{15, 16, {0, 0}, {2, 2}, {9, 11}, 6, 4, 18, 19, 7, 13, 20, 0};
constexpr std::size_t kSecondAcknowledgement = 8;
// Either acknowledgement byte at this value: the instrument did not take the command.
constexpr std::uint8_t kCommandNotTaken = 138;
// The tube state the driver writes for a paused tray.
constexpr std::uint8_t kTubeStatePaused = 20;

ORVANTA_EXPORT const LX_41::LegacyProfile& Tlx40Profile();

ORVANTA_EXPORT std::wstring LoadTlx40String(unsigned id);
// Empty for 0; the invalid-code text with the byte in lower-case hex outside the tables (7 system,
// 7 instrument and 17 tube entries).
ORVANTA_EXPORT std::wstring GetErrorText(std::uint8_t code);
// Codes 0-19 in order, 20 "Tray is paused", any other "Invalid Status".
ORVANTA_EXPORT std::wstring GetTubeStateText(unsigned code);
// "Not Ready\n" for no flag at all; else the texts of bits 0 to 6 that are set (bit 1, Ready, as
// the driver holds it: already turned back). The TLX-40 never sleeps.
ORVANTA_EXPORT std::wstring FormatBitNames(std::uint8_t flags, bool sleeping = false);

} // namespace LX_40
