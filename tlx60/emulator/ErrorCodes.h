#pragma once

// The error codes with which the emulator refuses a line. Internal to the emulator.

#include <cstdint>

namespace E_TLX62 {

// A command that is not in the table, fails its check or cannot start now.
constexpr std::uint16_t kInvalidCommand = 0x8000;
// A query that is not in the table.
constexpr std::uint16_t kInvalidQuery = 0x8001;

} // namespace E_TLX62
