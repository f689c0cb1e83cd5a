/*
 * Converts a solvent blank to its stored comma-separated text and back, and checks the names a
 * blank may have. format and parse share one field order, five reals and then the bulb, so a
 * change to one needs the same change in the other.
 */
#include "minilx/actions/SolventBlank.h"

#include "legacy/record/RecordText.h"
#include "platform/system/Format.h"

#include <locale>

namespace MINI_LX {

std::wstring SolventBlank::format() const {
    // The classic locale keeps the decimal point; a decimal comma would split one number into two
    // fields when parsed.
    return platform::format::formatW(std::locale::classic(), L"%f,%f,%f,%f,%f,%d", viscosity, efflux, constantC,
                                     constantE, density, bulb);
}

SolventBlank::Parsed SolventBlank::parse(std::wstring_view value) {
    Parsed parsed;
    double* const reals[] = {&parsed.blank.viscosity, &parsed.blank.efflux, &parsed.blank.constantC,
                             &parsed.blank.constantE, &parsed.blank.density};
    // Without this return the loop would count an empty text as one field.
    if (value.empty())
        return parsed;
    std::size_t start = 0;
    // Text after the sixth field is ignored; "1.5,200" fills viscosity and efflux, leaves the rest
    // 0 and gives fieldCount 2.
    while (parsed.fieldCount < kFieldCount) {
        std::size_t comma = value.find(L',', start);
        const bool last = comma == std::wstring_view::npos;
        if (last)
            comma = value.size();
        const std::wstring_view field = value.substr(start, comma - start);
        if (parsed.fieldCount < std::size(reals))
            *reals[parsed.fieldCount] = LX_41::ParseDouble(field);
        else
            parsed.blank.bulb = LX_41::ParseInt(field);
        ++parsed.fieldCount;
        if (last)
            break;
        start = comma + 1;
    }
    return parsed;
}

bool SolventBlank::isNameCharacter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L' ' ||
           c == L'(' || c == L')' || c == L'-';
}

bool SolventBlank::isValidName(std::wstring_view name) {
    if (name.empty() || name.size() > kMaxNameLength)
        return false;
    for (const wchar_t c : name) {
        if (!isNameCharacter(c))
            return false;
    }
    return true;
}

} // namespace MINI_LX
