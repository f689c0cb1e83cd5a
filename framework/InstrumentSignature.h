#pragma once

#include "framework/InstrumentAddress.h"

#include <cstdint>
#include <string>

namespace ORVANTA_CMN {

// The identity of one instrument, filled by the module that found it and copied into its driver and
// its communication link. The link reads only address, addressText and portName.
struct InstrumentSignature {
    // Given to the port as the watcher address.
    InstrumentAddress address = InstrumentAddress0;
    // One character; follows "/" in every command frame and must open every reply body.
    std::wstring addressText;
    double firmwareVersion = 0.0;
    std::wstring firmwareVersionText;
    // The 4-character model token.
    std::wstring model;
    // Two characters of the identification reply, the first in the high byte.
    std::uint16_t configurationCode = 0;
    // The port or connection the instrument was found on.
    std::wstring portName;
    std::wstring identificationText;
};

} // namespace ORVANTA_CMN
