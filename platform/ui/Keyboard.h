#pragma once

// Virtual-key codes for Qt keys, and the state of the modifier keys as the suite asks for it.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <Qt>

namespace platform::ui {

// 0 for keys without a virtual-key code.
ORVANTA_EXPORT UINT virtualKeyFromQt(int qtKey);
ORVANTA_EXPORT int qtKeyFromVirtualKey(UINT vk); // Qt::Key_unknown when none

// Like GetKeyState: the high bit (negative result) is set while VK_SHIFT, VK_CONTROL or VK_MENU is
// down. During the handling of a key message the modifiers are those of that key.
ORVANTA_EXPORT short GetKeyState(int vk);

// Set while a key event is dispatched (internal).
void setDispatchedModifiers(Qt::KeyboardModifiers modifiers, bool active);

} // namespace platform::ui
