/*
 * Looks up a text by its number in the module's own resources.
 */
#include "minilxgui/views/ViewResources.h"

#include "platform/system/Resources.h"

namespace MINI_LX {

std::wstring ModuleString(unsigned id) {
    return platform::resources::loadString(kModuleResources, id);
}

} // namespace MINI_LX
