#pragma once

// The MiniLX module's own resources (templates and strings), beside the shared views' ones.

#include "platform/system/Export.h"

#include <string>

namespace MINI_LX {

inline constexpr const char kModuleResources[] = "MiniLX";

// A text of the module's string table; empty when it has none of that number.
ORVANTA_EXPORT std::wstring ModuleString(unsigned id);

} // namespace MINI_LX
