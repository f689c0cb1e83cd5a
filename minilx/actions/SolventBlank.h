#pragma once

// A miniPX solvent blank: the reference against which relative viscosities are computed. Stored in
// the analysis archive's State table as "<name>.miniPX Solvent Blank" of type "Blank" with the value
// "%f,%f,%f,%f,%f,%d" (dynamic viscosity mPa·s, average efflux s, tube constants C and E, density
// g/cm³, bulb), always with a decimal point. A blank entered by hand has efflux, C, E and bulb 0; a
// C of 0 is the only mark of such a blank.

#include "platform/system/Export.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace MINI_LX {

struct ORVANTA_EXPORT SolventBlank {
    static constexpr wchar_t kIdEnding[] = L".miniPX Solvent Blank";
    static constexpr wchar_t kListType[] = L"miniPX Solvent Blank";
    static constexpr wchar_t kStateType[] = L"Blank";
    static constexpr std::size_t kFieldCount = 6, kMaxNameLength = 21;

    double viscosity = 0.0;
    double efflux = 0.0;
    double constantC = 0.0;
    double constantE = 0.0;
    double density = 0.0;
    int bulb = 0;

    bool userDefined() const { return constantC == 0.0; }

    // The stored value text.
    std::wstring format() const;
    // The fields of a stored value; fieldCount says how many the text held. A text of fewer than
    // kFieldCount fields is damaged: its values must not be used.
    struct Parsed;
    static Parsed parse(std::wstring_view value);

    static std::wstring idOf(const std::wstring& name) { return name + kIdEnding; }
    // Letters A-Z and a-z, digits, the blank, "(", ")" and "-", as the name edit accepts them.
    static bool isNameCharacter(wchar_t c);
    // Not empty, at most kMaxNameLength characters, each a name character.
    static bool isValidName(std::wstring_view name);
};

struct SolventBlank::Parsed {
    SolventBlank blank;
    std::size_t fieldCount = 0;
    bool complete() const { return fieldCount >= kFieldCount; }
};

} // namespace MINI_LX
