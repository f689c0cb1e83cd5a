#pragma once

#include <bitset>

namespace KV_COMMON {

// Per-sensor flags of one tube: bit n stands for tube sensor n.
using KVSensorStatus = std::bitset<8>;

} // namespace KV_COMMON
