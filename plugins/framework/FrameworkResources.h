#pragma once

// The framework's own resource module, "analysisframework": its strings, dialogs and menus, the
// same in every plug-in that links the framework.

#include "platform/system/Resources.h"

#include <initializer_list>
#include <string>

platform::resources::Module FrameworkModule();
std::wstring FrameworkString(unsigned id);
// The string with "%1", "%2" ... replaced by the arguments.
std::wstring FrameworkMessage(unsigned id, std::initializer_list<std::wstring> arguments);
