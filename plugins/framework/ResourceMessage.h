#pragma once

// A string of a plug-in's resource module with "%1", "%2" ... replaced by the arguments: what each
// plug-in's own Message function returns.

#include "platform/system/Resources.h"

#include <initializer_list>
#include <string>

std::wstring ResourceMessage(platform::resources::Module module, unsigned id,
                             std::initializer_list<std::wstring> arguments);
