#pragma once

// The application core's own resources. Other modules use the same dialog and string numbers, so the
// core makes its own resources current around each dialog and string it loads: PushResourceHandle ...
// PopResourceHandle in pairs on one thread, or a CoreResourceScope.

#include "appcore/common/CoreStrings.h"
#include "platform/system/Export.h"
#include "platform/system/Resources.h"
#include "platform/ui/ResourceModuleScope.h"

#include <cstddef>
#include <string>

namespace APPCORE {

// LoadCoreString takes at most this many characters of a string.
constexpr std::size_t kCoreStringMaxLength = 511;

// Null while the core's resources are not registered.
ORVANTA_EXPORT platform::resources::Module coreResourceModule();

// The string of the core's own table in the user's language, at most kCoreStringMaxLength characters;
// empty when there is no such string. Any thread.
ORVANTA_EXPORT std::wstring LoadCoreString(unsigned id);

// Saves the calling thread's current resource module and makes the core's current.
ORVANTA_EXPORT void PushResourceHandle();
// Makes the module saved by the last push current again; does nothing without a matching push.
ORVANTA_EXPORT void PopResourceHandle();

// The core's resources current for the life of the object.
class CoreResourceScope : public platform::ui::ResourceModuleScope {
public:
    CoreResourceScope() : ResourceModuleScope(coreResourceModule()) {}
};

} // namespace APPCORE
