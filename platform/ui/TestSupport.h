#pragma once

// Helpers for tests and reviews of windows (the modal hook is in ModalHook.h).

#include "platform/system/Export.h"

#include <string>

class QWidget;

namespace platform::ui {

class CWnd;

// Renders the window (shown or not) into a PNG file; false when it has no widget or the file
// cannot be written.
ORVANTA_EXPORT bool saveWindowImage(const CWnd& window, const std::string& pngPath);
ORVANTA_EXPORT bool saveWidgetImage(QWidget* widget, const std::string& pngPath);

} // namespace platform::ui
