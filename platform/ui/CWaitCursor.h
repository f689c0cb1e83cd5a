#pragma once

// Shows the wait cursor for the life of the object; nests. GUI thread.

#include "platform/system/Export.h"

namespace platform::ui {

class ORVANTA_EXPORT CWaitCursor {
public:
    CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    ~CWaitCursor();
    void Restore(); // shows it again after a dialog changed the cursor
};

} // namespace platform::ui
