/*
 * Turns string ids into value names and names back into positions, using the string table of one
 * module. The table's handle is requested on each call and not kept. The case helpers work on a
 * copy and serve applyCase.
 */
#include "framework/ParameterNames.h"

#include "utilities/StringUtilities.h"

namespace ORVANTA_CMN::ParameterNames {

namespace {

constexpr const char* kModuleName = "orvantacmn";

} // namespace

std::wstring load(unsigned id) {
    return HVXCMN::LoadResourceStringW(id, HVXCMN::GetStringResourceHandle(kModuleName));
}

std::wstring text(unsigned id) {
    return HVXCMN::LoadValueNameW(id, HVXCMN::GetStringResourceHandle(kModuleName));
}

std::wstring toLowerLatin(std::wstring text) {
    for (wchar_t& c : text) {
        // A plain range test, independent of the locale: "ÄB" becomes "Äb".
        if (c >= L'A' && c <= L'Z')
            c = wchar_t(c - L'A' + L'a');
    }
    return text;
}

std::wstring toUpperLatin(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
    }
    return text;
}

// Only the first character counts, and it must be a capital: "l" leaves the name as it is.
std::wstring applyCase(std::wstring name, const std::wstring& format) {
    if (format.empty())
        return name;
    if (format[0] == L'L')
        return toLowerLatin(std::move(name));
    if (format[0] == L'U')
        return toUpperLatin(std::move(name));
    return name;
}

int find(const std::wstring& text, std::span<const unsigned> ids) {
    return HVXCMN::FindValueNameW(text, ids, HVXCMN::GetStringResourceHandle(kModuleName), true);
}

} // namespace ORVANTA_CMN::ParameterNames
