#pragma once

// Conversions between the suite's wide text (UTF-32 on this platform) and the UTF-8 that the
// database stores. Internal to this library. Anything that is not a valid code point, or not valid
// UTF-8, becomes U+FFFD, so a stored text is always well formed.

#include <string>
#include <string_view>

namespace platform::database::utf8 {

std::string fromWide(std::wstring_view text);
std::wstring toWide(std::string_view text);

} // namespace platform::database::utf8
