/*
 * Loads strings from the library's resource module, which is looked up again on every call.
 */
#include "kincoregui/print/ViewTexts.h"

namespace KV_COMMONGUI {

std::wstring LoadViewText(unsigned stringId) {
    return platform::resources::loadString(ViewResourceModule(), stringId);
}

platform::resources::Module ViewResourceModule() {
    return platform::resources::findModule("kincoregui");
}

} // namespace KV_COMMONGUI
