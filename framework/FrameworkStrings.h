#pragma once

// Texts of this library's own string table ("orvantacmn"). Internal to the library.

#include <string>

namespace ORVANTA_CMN::frameworkstrings {

constexpr const char* kModuleName = "orvantacmn";

// The entry formatted under the global locale, in the language of the loaded resources.
std::wstring userMessage(unsigned id);

} // namespace ORVANTA_CMN::frameworkstrings
