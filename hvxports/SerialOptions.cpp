/*
 * Reads option numbers through a wide stream and narrows one of them to a flag.
 */
#include "hvxports/SerialOptions.h"

#include <locale>
#include <sstream>

namespace HVXCMN {

std::optional<unsigned long> ConvertStringW(const std::wstring& text) {
    std::wistringstream in(text);
    in.imbue(std::locale());
    // A stream starts in decimal, which would keep "0x10" from being read as 16.
    in.unsetf(std::ios_base::basefield);
    unsigned long value = 0;
    if (!(in >> value))
        return std::nullopt;
    return value;
}

std::optional<bool> ConvertDuplexField(const std::wstring& text) {
    const std::optional<unsigned long> value = ConvertStringW(text);
    if (!value || *value > 1)
        return std::nullopt;
    return *value == 1;
}

} // namespace HVXCMN
