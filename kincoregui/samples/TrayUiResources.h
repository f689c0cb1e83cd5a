#pragma once

// The library's own resources for the tray manager's windows: each window, dialog and message of it
// switches to this module around what it loads, since other modules use the same numbers.

#include "platform/system/Resources.h"
#include "platform/ui/ResourceModuleScope.h"

#include <string>

namespace KV_COMMONGUI {

inline platform::resources::Module trayUiModule() { return platform::resources::findModule("kincoregui"); }

inline std::wstring trayUiString(unsigned id) { return platform::resources::loadString("kincoregui", id); }

class TrayUiScope : public platform::ui::ResourceModuleScope {
public:
    TrayUiScope() : ResourceModuleScope(trayUiModule()) {}
};

} // namespace KV_COMMONGUI
