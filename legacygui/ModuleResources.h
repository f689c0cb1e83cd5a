#pragma once

// The module's own string table and dialog templates (resource module "LX41").

#include "platform/system/Export.h"
#include "platform/ui/ResourceModuleScope.h"

#include <string>

namespace LX_41 {

inline constexpr const char kModuleName[] = "LX41";

// A text of the module's string table; empty when it has none of that number.
ORVANTA_EXPORT std::wstring ModuleString(unsigned id);

// Makes the module the source of templates and strings for the scope's life.
class ORVANTA_EXPORT ModuleResourceScope {
public:
    ModuleResourceScope();
    // Another module's resources (a variant's own templates).
    explicit ModuleResourceScope(const char* module);
    ModuleResourceScope(const ModuleResourceScope&) = delete;
    ModuleResourceScope& operator=(const ModuleResourceScope&) = delete;

private:
    platform::ui::ResourceModuleScope m_scope;
};

} // namespace LX_41
