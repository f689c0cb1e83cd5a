#pragma once

// Notification records that list, tree, tab and other common controls send their parent with
// WM_NOTIFY (lParam points to the record, which starts with NMHDR).

#include "platform/ui/UiDefs.h"

#include <string>

namespace platform::ui {

class CWnd;

struct NMHDR {
    CWnd* from = nullptr;
    int idFrom = 0;
    int code = 0;
};

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    LPARAM lParam = 0;
};

struct NMTREEVIEW {
    NMHDR hdr;
    void* itemOld = nullptr; // HTREEITEM
    void* itemNew = nullptr;
};

struct NMKEY {
    NMHDR hdr;
    UINT wVKey = 0;
};

// End of in-place label editing; text is null when editing was cancelled. Answer non-zero to accept.
struct NMLABELEDIT {
    NMHDR hdr;
    int iItem = -1;
    void* item = nullptr; // HTREEITEM for trees
    const std::wstring* text = nullptr;
};

struct NMUPDOWN {
    NMHDR hdr;
    int iPos = 0;
    int iDelta = 0;
};

} // namespace platform::ui
