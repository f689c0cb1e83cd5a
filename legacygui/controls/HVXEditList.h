#pragma once

// An editable grid whose rows the owner fills: the grid list of the instrument controls (current
// cell, in-place edit box and drop-down, keys, painting) over the owner's HVXAvailableData. Only
// columns given an editor type may be edited, and a cell only when the data source has a dependent
// text for it. The owner's rows are fixed: Insert and Delete beep and change nothing, and there is
// no placeholder row. GUI thread.

#include "legacygui/controls/HVXAvailableData.h"
#include "platform/system/Export.h"
#include "uictrls/GridCtrlList.h"

#include <string>
#include <vector>

namespace LX_41 {

// Editors of a column; any other value leaves the column's cells refusing edits.
enum tagHVXELTYPE : int { HVXEL_COMBO = 1, HVXEL_STRING = 2, HVXEL_INT = 3, HVXEL_DOUBLE = 4 };

class ORVANTA_EXPORT HVXEditList : public HVXCMN::GridCtrlList {
public:
    // The data source is not owned and must outlive the list.
    explicit HVXEditList(HVXAvailableData& data);

    // Inserts the report column and records its editor (0: none); the new column's index or -1.
    int InsertColumn(int column, int type, const std::wstring& heading, int width);
    // Appends a row of the given cell texts; its index.
    int AppendRow(const std::vector<std::wstring>& texts);
    // The text the cell holds now, as edited.
    std::wstring CellText(int row, int column) const;
};

} // namespace LX_41
