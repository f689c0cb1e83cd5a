#pragma once

// A wash that has run to its end on a tube (the wash after a test, the service wash), told to the one
// listener of the process: the module, which keeps the tubes left unwashed in the program's registry
// and forgets a tube once it is washed. Without a listener nothing is told. The listener is called on
// the action thread that ran the wash, with no lock held; it may be set or replaced at any time.

#include "platform/system/Export.h"

#include <cstdint>

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace TLX60 {

using TubeWashedListener = void (*)(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tube);

ORVANTA_EXPORT void setTubeWashedListener(TubeWashedListener listener);
ORVANTA_EXPORT void tellTubeWashed(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tube);

} // namespace TLX60
