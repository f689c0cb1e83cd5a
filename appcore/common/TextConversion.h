#pragma once

// UTF-8 for file paths and technical texts; internal to the application core.

#include <string>
#include <string_view>

namespace APPCORE {

std::string toUtf8(std::wstring_view text);
std::wstring fromUtf8(std::string_view text);
// Without white space at either end.
std::wstring trimmed(std::wstring_view text);

} // namespace APPCORE
