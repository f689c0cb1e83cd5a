#pragma once

// The module's own string table and dialog templates (resource module "MiniLX"); texts it does not
// hold come from the MiniLX core's table.

#include "platform/system/Export.h"
#include "platform/ui/ResourceModuleScope.h"

#include <string>

namespace MINI_LX {

inline constexpr const char kModuleName[] = "MiniLX";

ORVANTA_EXPORT std::wstring ModuleString(unsigned id);

// Makes the module the source of templates and strings for the scope's life.
class ORVANTA_EXPORT ModuleResourceScope {
public:
    ModuleResourceScope();
    ModuleResourceScope(const ModuleResourceScope&) = delete;
    ModuleResourceScope& operator=(const ModuleResourceScope&) = delete;

private:
    platform::ui::ResourceModuleScope m_scope;
};

} // namespace MINI_LX
