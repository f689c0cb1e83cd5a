/*
 * Looks a text up in the module's own table first and asks the core's table only when that gives
 * nothing.
 */
#include "minilxgui/ModuleResources.h"

#include "minilx/protocol/MiniLXTexts.h"
#include "platform/system/Resources.h"

namespace MINI_LX {

std::wstring ModuleString(unsigned id) {
    std::wstring text = platform::resources::loadString(kModuleName, id);
    return text.empty() ? LoadMiniLXString(id) : text;
}

ModuleResourceScope::ModuleResourceScope() : m_scope(platform::resources::findModule(kModuleName)) {}

} // namespace MINI_LX
