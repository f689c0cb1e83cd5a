#pragma once

#include <cstdint>

namespace TLX60 {

// Who operates a TLX60 instrument: its own panel (local) or the host (remote). The status reports
// local mode in bit 0 of the instrument status code.
enum class CommunicationsMode : std::int32_t {
    Local = 0,
    Remote = 1,
};

} // namespace TLX60
