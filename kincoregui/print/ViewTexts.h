#pragma once

// Texts of this library's string table ("kincoregui") for the method dialogs, the parameter view
// and the printouts, in the language of the loaded resources. Internal to the library.

#include "platform/system/Resources.h"

#include <string>

namespace KV_COMMONGUI {

// The entry's text; empty when the entry or the module is missing.
std::wstring LoadViewText(unsigned stringId);

// The library's resource module (dialog templates, strings), for a ResourceModuleScope.
platform::resources::Module ViewResourceModule();

} // namespace KV_COMMONGUI
