#pragma once

#include <cstdint>
#include <deque>

namespace E_TLX60 {

// An error a procedure or a refused line leaves for the host. The low byte of the level is what the
// status record reports.
struct ErrorEntry {
    std::uint16_t code = 0;
    std::uint32_t level = 0;

    bool operator==(const ErrorEntry&) const = default;
};

// Appended at the back, taken from the front; one per emulator, used on the emulator thread only.
using ErrorQueue = std::deque<ErrorEntry>;

// Whether an error code is fatal: bit 15 together with bit 14 or bit 13.
constexpr bool isFatalErrorCode(std::uint32_t code) {
    return (code & 0xC000) == 0xC000 || (code & 0xA000) == 0xA000;
}

} // namespace E_TLX60
