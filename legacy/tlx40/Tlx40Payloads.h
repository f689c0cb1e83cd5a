#pragma once

// The payloads of the TLX-40's own command forms: one parameter command per tube (CPR, CPT, CPW)
// and the single bath's target (CTE), built from a copy of the tube record.

#include "platform/system/Export.h"

#include <string>

namespace LX_41 {
class ViscometerSettings;
}

namespace LX_40::Payload {

// Byte 0 is the tube (0 or 1), plus 128 for the simulated instrument, which also reads the 16-bit
// fields low byte first.
ORVANTA_EXPORT std::string AdvancedParams(int tube, const LX_41::ViscometerSettings& settings, bool simulated);
// The three soak times in seconds; bulb 3's is 0 on a fast-run tube.
ORVANTA_EXPORT std::string TestParams(int tube, const LX_41::ViscometerSettings& settings, bool simulated);
// The ten wash values in record order.
ORVANTA_EXPORT std::string WashParams(int tube, const LX_41::ViscometerSettings& settings, bool simulated);
// Tube 0's target in hundredths, high byte first, then 'C' or 'F' by its display unit.
ORVANTA_EXPORT std::string TargetTemperature(const LX_41::ViscometerSettings& tube0);

} // namespace LX_40::Payload
