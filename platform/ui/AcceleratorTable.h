#pragma once

// An accelerator table (resources/accelerators/<id>.txt): one "<keys> <command>" per line, keys as
// Qt writes them ("Ctrl+P", "F1", "Ctrl+Shift+Tab"), '#' comments.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <QKeySequence>

#include <string_view>
#include <vector>

namespace platform::ui {

struct Accelerator {
    QKeySequence keys;
    UINT command = 0;
};

struct ORVANTA_EXPORT AcceleratorTable {
    std::vector<Accelerator> entries;

    // Throws resources::ResourceError naming the line at fault.
    static AcceleratorTable parse(std::string_view text, unsigned id = 0);
    // Empty when the resource is missing (a frame may have none).
    static AcceleratorTable load(unsigned id);
};

} // namespace platform::ui
