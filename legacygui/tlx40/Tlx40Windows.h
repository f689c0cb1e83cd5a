#pragma once

// The TLX-40's windows in the action catalogue: the family's, registered for the TLX-40's model,
// with those the TLX-40 shows in its own way in their place.
// Any thread.

#include "platform/system/Export.h"

namespace LX_40 {

ORVANTA_EXPORT void RegisterTlx40Windows();

} // namespace LX_40
