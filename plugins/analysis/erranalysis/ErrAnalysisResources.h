#pragma once

// The error log report's own strings and dialogs, resource module "erranalysis".

#include "platform/system/Resources.h"

#include <string>

enum ErrAnalysisText : unsigned {
    kErrorFilterCaption = 101, // "Error Filter"
    kReportPageCaption = 103,  // "Error &Report"
    kEndBeforeStart = 248,     // "The end time should be later than the start time."
    kSheetTitle = 300,         // "Error Log Configuration"
};

platform::resources::Module ErrAnalysisModule();
std::wstring ErrAnalysisString(unsigned id);
