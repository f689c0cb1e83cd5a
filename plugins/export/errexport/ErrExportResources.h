#pragma once

// The error export's own strings and dialogs, resource module "errexport".

#include "platform/system/Resources.h"

#include <string>

enum ErrExportText : unsigned {
    kErrorIdHeading = 207,   // "Error ID"
    kErrorPageCaption = 231, // "&Error Page"
    kFirstButtonText = 300,  // the field buttons' captions, 300 to 315
    kFirstWidthTitle = 320,  // their width dialogs' titles, 320 to 329
};

platform::resources::Module ErrExportModule();
std::wstring ErrExportString(unsigned id);
