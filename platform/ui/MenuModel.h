#pragma once

// What a menu handle holds (internal to CMenu and the frames that show menus).

#include "platform/ui/CMenu.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::ui {

struct MenuItem {
    std::wstring text;
    UINT id = 0;
    HMENU popup = nullptr;
    bool separator = false;
    UINT state = 0; // MF_GRAYED, MF_DISABLED, MF_CHECKED
};

struct MenuData {
    bool bar = false;
    std::vector<MenuItem> items;
    std::unique_ptr<CMenu> handleWrapper;
};

} // namespace platform::ui
