/*
 * Looks each text up by module name on every call, caching nothing.
 */
#include "appcore/common/CoreStrings.h"

#include "platform/system/Resources.h"

namespace APPCORE {

std::wstring loadCoreText(unsigned id) {
    return platform::resources::loadString(kCoreModuleName, id);
}

} // namespace APPCORE
