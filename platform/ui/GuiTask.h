#pragma once

// Work that a worker thread hands to the GUI thread without waiting for it (a notice to show, a
// window to close): the task runs later, from the GUI thread's loop, in the order posted.

#include "platform/system/Export.h"

#include <functional>

namespace platform::ui {

// False, and the task is dropped, when the process has no GUI (a library under test).
ORVANTA_EXPORT bool postToGuiThread(std::function<void()> task);

} // namespace platform::ui
