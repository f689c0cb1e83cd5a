#pragma once

// The colours of the service views' lamps: lit green or red, grey when clear.

#include "platform/ui/UiDefs.h"

namespace MINI_LX {

constexpr platform::ui::COLORREF kGreen = platform::ui::RGB(0, 255, 0);
constexpr platform::ui::COLORREF kRed = platform::ui::RGB(255, 0, 0);
constexpr platform::ui::COLORREF kGrey = platform::ui::RGB(128, 128, 128);

} // namespace MINI_LX
