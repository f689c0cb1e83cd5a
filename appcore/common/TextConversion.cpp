/*
 * Forwards both UTF-8 conversions to the platform's formatter and trims by narrowing two indexes
 * before one copy.
 */
#include "appcore/common/TextConversion.h"

#include "platform/system/Format.h"

#include <cwctype>
#include <locale>

namespace APPCORE {

std::string toUtf8(std::wstring_view text) {
    return platform::format::wideToUtf8(text);
}

std::wstring fromUtf8(std::string_view text) {
    return platform::format::utf8ToWide(text);
}

std::wstring trimmed(std::wstring_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::iswspace(text[first]))
        ++first;
    // Stopping at first covers blank text: for three spaces first is already 3, so last stays 3
    // and the result is empty.
    while (last > first && std::iswspace(text[last - 1]))
        --last;
    return std::wstring(text.substr(first, last - first));
}

} // namespace APPCORE
