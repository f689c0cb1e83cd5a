#pragma once

// Conversions between the suite's wide text (UTF-32 on this platform) and the UTF-8 that the
// database stores, for this library and the readers of its cells. Anything that is not a valid code point, or not valid
// UTF-8, becomes U+FFFD, so a stored text is always well formed.

#include "platform/system/Export.h"

#include <string>
#include <string_view>

namespace platform::database::utf8 {

ORVANTA_EXPORT std::string fromWide(std::wstring_view text);
ORVANTA_EXPORT std::wstring toWide(std::string_view text);

} // namespace platform::database::utf8
