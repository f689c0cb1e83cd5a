#pragma once

#include "platform/system/Export.h"

namespace platform::ui {

// Waits until the display server has carried out every request the GUI has sent it so far: a
// window's picture flushed before the call is on the screen when it returns. At once without a
// display server connection (the offscreen platform) or when it is broken. GUI thread.
ORVANTA_EXPORT void waitForDisplay();

} // namespace platform::ui
