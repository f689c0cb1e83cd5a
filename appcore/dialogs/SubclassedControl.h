#pragma once

// Attaching one of the core's control classes to a control of a dialog template: the control keeps
// the style its template gave it (sorting, list kind), which the class's own operations go by.

#include "platform/ui/CWnd.h"

namespace APPCORE {

inline bool subclassControl(platform::ui::CWnd& control, int id, platform::ui::CWnd& dialog) {
    platform::ui::CWnd* original = dialog.GetDlgItem(id);
    if (!original)
        return false;
    const platform::ui::DWORD style = original->GetStyle();
    if (!control.SubclassDlgItem(id, &dialog))
        return false;
    control.ModifyStyle(0, style);
    return true;
}

} // namespace APPCORE
