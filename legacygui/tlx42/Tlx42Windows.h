#pragma once

// The TLX-42's windows in the action catalogue: the family's, registered for the TLX-42's model,
// with those the TLX-42 shows in its own way in their place. Any thread.

#include "platform/system/Export.h"

namespace LX_42 {

ORVANTA_EXPORT void RegisterTlx42Windows();

} // namespace LX_42
