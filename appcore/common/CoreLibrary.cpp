#include "appcore/common/CoreLibrary.h"

namespace APPCORE {

platform::resources::Module coreResourceModule() {
    // Not cached: objects built while the library loads may ask before the resources are registered.
    return platform::resources::findModule(kCoreModuleName);
}

std::wstring LoadCoreString(unsigned id) {
    const platform::resources::Module module = coreResourceModule();
    // A null module would read the program's own table, whose numbers mean other strings.
    if (!module)
        return {};
    std::wstring text = platform::resources::loadString(module, id);
    if (text.size() > kCoreStringMaxLength)
        text.resize(kCoreStringMaxLength);
    return text;
}

void PushResourceHandle() {
    platform::ui::pushResourceModule(coreResourceModule());
}

void PopResourceHandle() {
    platform::ui::popResourceModule();
}

} // namespace APPCORE
