#pragma once

// The calling thread's current resource module: where dialog templates, menus, strings and images
// are looked up first (then in the program's own module). Modules that share resource numbers switch
// to their own module around each dialog or string they load; the switch is per thread, nests, and
// is undone in reverse order.

#include "platform/system/Export.h"
#include "platform/system/Resources.h"

namespace platform::ui {

// Null (the program's own module) until a thread switches.
ORVANTA_EXPORT resources::Module currentResourceModule();
ORVANTA_EXPORT void setCurrentResourceModule(resources::Module module);

// Saves the current module on the thread's stack and makes module current.
ORVANTA_EXPORT void pushResourceModule(resources::Module module);
// Makes the last saved module current again; false, changing nothing, when the stack is empty.
ORVANTA_EXPORT bool popResourceModule();

// Switches for the life of the object.
class ORVANTA_EXPORT ResourceModuleScope {
public:
    explicit ResourceModuleScope(resources::Module module) { pushResourceModule(module); }
    ResourceModuleScope(const ResourceModuleScope&) = delete;
    ResourceModuleScope& operator=(const ResourceModuleScope&) = delete;
    ~ResourceModuleScope() { popResourceModule(); }
};

} // namespace platform::ui
