#pragma once

// The sample export's own strings, resource module "stdexport": the captions of its insert buttons
// and the titles of their format dialogs.

#include "platform/system/Resources.h"

#include <string>

platform::resources::Module StdexportModule();
std::wstring StdexportString(unsigned id);
