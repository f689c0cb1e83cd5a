#pragma once

// The grid editor's list: one line per host row plus, while rows may still be added, a last
// placeholder line "New Item". It keeps a current cell, moves it with mouse and keys, opens the
// in-place editors over a cell, applies their results to the items and the host, adds and removes
// rows, and copies and pastes whole rows through its own copy list (not the system clipboard).
// Copy marks live in each line's item data: 1 marked, 0 never marked, -2 unmarked.

#include "platform/ui/CDialog.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListCtrl.h"
#include "uictrls/GridData.h"
#include "uictrls/NumEdit.h"

namespace HVXCMN {

// Messages the list sends its parent (the grid editor).
inline constexpr platform::ui::UINT kGridHelpUpdate = 0x9700; // the current cell moved
inline constexpr platform::ui::UINT kGridSave = 0x9701;
inline constexpr platform::ui::UINT kGridUndo = 0x9702;
inline constexpr platform::ui::UINT kGridDefaults = 0x9705;

inline constexpr unsigned kStringNewItem = 202;
inline constexpr unsigned kStringCopyTooMany = 203;

class ORVANTA_EXPORT GridCtrlList : public platform::ui::CListCtrl {
public:
    explicit GridCtrlList(std::shared_ptr<IGridDataHost> host);
    ~GridCtrlList() override;

    // Asks how many times the copied rows are pasted.
    class ORVANTA_EXPORT PasteDlg : public platform::ui::CDialog {
    public:
        static constexpr platform::ui::UINT IDD = 2016;
        static constexpr int kCountId = 2000;
        explicit PasteDlg(GridCtrlList* list);
        bool OnInitDialog() override;
        // The largest count the room left allows.
        unsigned maxCount() const;

        unsigned times = 1;

    protected:
        void OnOK() override;

    private:
        GridCtrlList* m_list;
        // Whole counts from 1 to the largest, at most five digits.
        NumEdit m_count{5, 0, 0.0, 0.0};
    };

    bool Create(const platform::ui::CRect& rect, platform::ui::CWnd* parent, int id);

    bool EditSubItem(unsigned column, unsigned line);
    void CopyMarkedRows();
    void PasteRows();
    void UpdateDependentCells(bool undone);
    void AppendPlaceholderRow();
    void SkipToEditableColumn(bool forward);
    void MoveCurrentLine(int newLine, int oldLine);
    void ToggleCopyMark(int line);
    void ClearCopyMarks();
    bool isMarked(int line) const;
    bool anyMarked() const;
    bool copyListEmpty() const { return copyList.empty(); }
    std::size_t copyListSize() const { return copyList.size(); }
    // The open in-place editor, or null.
    platform::ui::CWnd* editor() const { return m_editor; }
    // (line, column) under a point of the list's viewport; line -1 when none.
    std::pair<int, int> HitTestEx(const platform::ui::CPoint& point) const;
    const std::shared_ptr<IGridDataHost>& host() const { return m_host; }
    // The cell whose edit was applied last, while it still holds the item then edited (rows added
    // or removed since, or a reload, forget it). An edit ended with Enter moves the current cell
    // on, so this is how Undo still reaches it.
    bool lastEditedCell(unsigned& row, unsigned& column) const;

    unsigned currentRow = 0;
    unsigned currentColumn = 0;
    int lastDropDownIndex = -1;

protected:
    // The first cell's text of the placeholder line.
    virtual std::wstring placeholderText() const;
    // An in-place editor was just opened over the cell (rectangle in the list's coordinates).
    virtual void OnEditorOpened(platform::ui::CWnd& editor, unsigned row, unsigned column,
                                const platform::ui::CRect& cell) {
        (void)editor, (void)row, (void)column, (void)cell;
    }
    bool PreTranslateMessage(platform::ui::MSG& msg) override;
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void OnSetFocus(platform::ui::CWnd* previous) override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void OnAttach() override;

private:
    bool handleKey(platform::ui::UINT key);
    bool click(const platform::ui::CPoint& point); // true when it opened an editor
    void onEndLabelEdit(const struct GridEditEnd& end);
    void MoveToNextCell();
    void notifyParent(platform::ui::UINT message);
    unsigned columnCount() const;
    bool isPlaceholder(int line) const;
    int linesPerPage() const;
    bool rowIsEditable(unsigned row, unsigned column) const;
    void showRow(int line, const GridPacket& packet);

    std::shared_ptr<IGridDataHost> m_host;
    std::vector<std::shared_ptr<GridPacket>> copyList;
    platform::ui::CWnd* m_editor = nullptr;
    bool m_newRow = false;
    bool m_editEnded = false; // the focus comes back from an in-place editor
    bool m_endedByLineKey = false; // Up or Down end the edit box's edit
    unsigned m_editedRow = 0;
    unsigned m_editedColumn = 0;
    std::weak_ptr<IGridItem> m_editedItem;
};

} // namespace HVXCMN
