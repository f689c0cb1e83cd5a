#pragma once

// The sample-run report's own resource module, "tlxanalysis": its status, cell and message texts.

#include "platform/system/Resources.h"

#include <string>

platform::resources::Module TLXAnalysisModule();
std::wstring TLXAnalysisString(unsigned id);
