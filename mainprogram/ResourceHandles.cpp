#include "mainprogram/ResourceHandles.h"

#include "platform/system/Resources.h"
#include "platform/ui/ResourceModuleScope.h"

#include <vector>

namespace {

// Apart from the layer's own stack of scoped switches, so that an unbalanced pop here can never
// undo a module's switch.
std::vector<platform::resources::Module>& savedHandles() {
    static std::vector<platform::resources::Module> handles;
    return handles;
}

} // namespace

void PushResourceHandle() {
    savedHandles().push_back(platform::ui::currentResourceModule());
    platform::ui::setCurrentResourceModule(platform::resources::executableModule());
}

void PopResourceHandle() {
    auto& handles = savedHandles();
    if (handles.empty())
        return;
    platform::ui::setCurrentResourceModule(handles.back());
    handles.pop_back();
}
