#pragma once

// The TLX-40's windows in the action catalogue: the family's, registered for the TLX-40's model.
// Any thread.

#include "platform/system/Export.h"

namespace LX_40 {

ORVANTA_EXPORT void RegisterTlx40Windows();

} // namespace LX_40
