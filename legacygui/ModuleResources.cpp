#include "legacygui/ModuleResources.h"

#include "legacy/protocol/LegacyTexts.h"
#include "platform/system/Resources.h"

namespace LX_41 {

std::wstring ModuleString(unsigned id) {
    std::wstring text = platform::resources::loadString(kModuleName, id);
    // The action texts (600 on) live with the actions in the core library.
    return text.empty() ? LoadLegacyString(id) : text;
}

ModuleResourceScope::ModuleResourceScope() : m_scope(platform::resources::findModule(kModuleName)) {}

ModuleResourceScope::ModuleResourceScope(const char* module) : m_scope(platform::resources::findModule(module)) {}

} // namespace LX_41
