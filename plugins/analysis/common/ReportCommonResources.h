#pragma once

// The report plug-ins' shared resource module, "reportcommon": the strings of the report item
// catalog and the dialogs of the report configuration sheet.

#include "platform/system/Resources.h"

#include <string>

platform::resources::Module ReportCommonModule();
std::wstring ReportCommonString(unsigned id);
