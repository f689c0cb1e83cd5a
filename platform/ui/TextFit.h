#pragma once

// Text shortened at its end to a width, as a drawing with the end ellipsis shows it.

#include "platform/system/Export.h"

#include <string>

class QFont;

namespace platform::ui {

// The text when it fits the width in the font; otherwise as much of its start as fits with "..."
// behind it, or "..." alone.
ORVANTA_EXPORT std::wstring fitTextToWidth(const QFont& font, const std::wstring& text, int width);

} // namespace platform::ui
