#pragma once

// The polymer export's own strings, resource module "polyexport".

#include <string>

enum PolyExportText : unsigned {
    kPreviousPageText = 260, // "Prev."
    kNextPageText = 261,     // "Next"
};

std::wstring PolyExportString(unsigned id);
