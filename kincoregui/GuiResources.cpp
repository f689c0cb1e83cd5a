/*
 * Ties string lookups and the resource scope to this library's module name, so callers pass only a
 * string id.
 */
#include "kincoregui/GuiResources.h"

#include "platform/system/Resources.h"

namespace KV_COMMONGUI {

std::wstring guiString(unsigned id) { return platform::resources::loadString(kModuleName, id); }

GuiResourceScope::GuiResourceScope() : m_scope(platform::resources::findModule(kModuleName)) {}
GuiResourceScope::~GuiResourceScope() = default;

} // namespace KV_COMMONGUI
