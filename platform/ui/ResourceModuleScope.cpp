/*
 * Keeps one current module and one stack of replaced modules per thread, so a push on one thread
 * leaves lookups on the others unchanged.
 */
#include "platform/ui/ResourceModuleScope.h"

#include <vector>

namespace platform::ui {

namespace {

struct ThreadResources {
    resources::Module current = nullptr;
    std::vector<resources::Module> saved;
};

ThreadResources& threadResources() {
    thread_local ThreadResources state;
    return state;
}

} // namespace

resources::Module currentResourceModule() {
    return threadResources().current;
}

// Leaves the stack alone: a later pop restores what the last push saved and drops the module set
// here.
void setCurrentResourceModule(resources::Module module) {
    threadResources().current = module;
}

void pushResourceModule(resources::Module module) {
    ThreadResources& state = threadResources();
    state.saved.push_back(state.current);
    state.current = module;
}

bool popResourceModule() {
    ThreadResources& state = threadResources();
    if (state.saved.empty())
        return false;
    state.current = state.saved.back();
    state.saved.pop_back();
    return true;
}

} // namespace platform::ui
