#pragma once

#include "platform/system/Export.h"
#include "platform/ui/ResourceModuleScope.h"

#include <string>

namespace KV_COMMONGUI {

// The library's module name for its string table and templates.
inline constexpr const char kModuleName[] = "kincoregui";

// A text of the library's string table.
ORVANTA_EXPORT std::wstring guiString(unsigned id);

// Makes this library the source of templates and strings for the scope's life.
class ORVANTA_EXPORT GuiResourceScope {
public:
    GuiResourceScope();
    ~GuiResourceScope();
    GuiResourceScope(const GuiResourceScope&) = delete;
    GuiResourceScope& operator=(const GuiResourceScope&) = delete;

private:
    platform::ui::ResourceModuleScope m_scope;
};

} // namespace KV_COMMONGUI
