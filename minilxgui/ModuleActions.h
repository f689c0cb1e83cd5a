#pragma once

// The module's configuration and service actions, registered with the MiniLX core so that the
// driver's menus, its security tables and its saved trays make them by kind and by name.

#include "platform/system/Export.h"

namespace MINI_LX {

// Registers every action class of the module; again is harmless. Any thread.
ORVANTA_EXPORT void RegisterModuleActions();

} // namespace MINI_LX
