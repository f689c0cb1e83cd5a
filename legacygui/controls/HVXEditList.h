#pragma once

// An editable grid over the owner's HVXAvailableData: the grid list of the instrument controls
// (current cell, in-place edit box and drop-down, keys, painting). Only columns given an editor type
// may be edited, and a cell only when the data source has a dependent text for it. Number cells take
// a keystroke or a paste only while the text can still become a number in the cell's range (a value
// of 0 or more is not held to the low bound until the edit ends, so 1 may be typed on the way to 15
// with a low bound of 10); the finished text must be a number in range or the cell keeps its value.
// Without the placeholder row the owner's rows are fixed: Insert and Delete beep and change nothing.
// With it the list ends in a grey "Click here to add new item" line: a first cell typed there adds a
// row (its other cells take their dependent texts) and a new placeholder, Insert adds an empty row
// before the current one and Delete removes the current one, never the placeholder. The context
// menu over the first cell of a row that is not the last offers the same two as "Insert New" and
// "Delete". Up on the first row and Down on the last pass on without wrapping; Home and End choose
// the first and the last column. A number cell with a range takes at most as many characters as its
// high bound allows, and while its editor is open a hint beside it (20 pixels right and 17 below the
// cell, control id 0xFFFF) shows the range. GUI thread.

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
    // The context menu's commands; their texts are the module's strings of the same numbers.
    static constexpr unsigned kCmdInsertNew = 31995, kCmdDelete = 31996;
    // The range hint of an open number editor: its control id, and where it stands from the cell.
    static constexpr int kHintId = 0xFFFF, kHintRight = 20, kHintDown = 17;

    // The data source is not owned and must outlive the list.
    explicit HVXEditList(HVXAvailableData& data, bool placeholder = false);

    // Inserts the report column and records its editor (0: none); the new column's index or -1.
    int InsertColumn(int column, int type, const std::wstring& heading, int width);
    // Appends a row of the given cell texts (before the placeholder); its index.
    int AppendRow(const std::vector<std::wstring>& texts);
    // The text the cell holds now, as edited.
    std::wstring CellText(int row, int column) const;
    // The rows the owner or the user entered, without the placeholder.
    int RowCount() const;

protected:
    std::wstring placeholderText() const override;
    bool PreTranslateMessage(platform::ui::MSG& msg) override;
    // Only while the list has the focus.
    void OnContextMenu(platform::ui::CWnd* window, platform::ui::CPoint screen) override;
    // A number cell's edit box is held to its range's length and shows its range beside it.
    void OnEditorOpened(platform::ui::CWnd& editor, unsigned row, unsigned column,
                        const platform::ui::CRect& cell) override;

private:
    // Shows the range hint beside the cell for as long as the editor is open.
    void ShowRangeHint(platform::ui::CWnd& editor, const std::wstring& text, platform::ui::CRect rect);

    HVXAvailableData& m_data;
    bool m_placeholder;
};

// Whether a number cell takes the text while it is being typed (final false) or as the finished
// value (final true); a range with equal bounds is no range.
ORVANTA_EXPORT bool AcceptsIntText(const std::wstring& text, const HVXDataPoint<int>& range, bool final);
ORVANTA_EXPORT bool AcceptsDoubleText(const std::wstring& text, const HVXDataPoint<double>& range, bool final);

} // namespace LX_41
