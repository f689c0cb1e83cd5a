#pragma once

#include <cstdint>

namespace E_TLX60 {

// The answer of a line handler, a command handler or a refusing hardware operation: code 0 is
// accepted; a refused line's result is queued as the ErrorEntry {code, level}.
struct CommandResult {
    std::uint16_t code = 0;
    std::uint32_t level = 0;

    bool operator==(const CommandResult&) const = default;
};

} // namespace E_TLX60
