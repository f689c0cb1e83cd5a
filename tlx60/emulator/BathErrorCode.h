#pragma once

#include <cstdint>

namespace E_TLX62 {

// A bath's error code: the number with bit 14 for the left bath (0) and bit 13 for the right (1).
constexpr std::uint16_t bathErrorCode(std::uint16_t number, std::int32_t bath) {
    return bath == 0 ? std::uint16_t(number | 0x4000) : bath == 1 ? std::uint16_t(number | 0x2000) : number;
}

} // namespace E_TLX62
