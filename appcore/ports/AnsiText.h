#pragma once

// Text of the older port layer as it goes to and comes from a device: one byte a character, in the
// Latin-1 range; characters without a byte become '?'. Internal to the application core.

#include <string>
#include <string_view>

namespace APPCORE {

std::string toAnsi(std::wstring_view text);
std::wstring fromAnsi(std::string_view bytes);

} // namespace APPCORE
