/*
 * Formats one string-table entry per call, under a copy of the global locale taken at that call.
 */
#include "framework/FrameworkStrings.h"

#include "utilities/StringUtilities.h"

#include <locale>

namespace ORVANTA_CMN::frameworkstrings {

std::wstring userMessage(unsigned id) {
    const std::locale global;
    std::wstring text;
    HVXCMN::FormatStringW(text, id, kModuleName, &global);
    return text;
}

} // namespace ORVANTA_CMN::frameworkstrings
