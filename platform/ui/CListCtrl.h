#pragma once

// A list control in report view: columns, rows of texts with a data value each, selection.
// Sorted styles keep rows in the order of their first column (without regard to case).
// Sends its parent LVN_ITEMCHANGED when a row's selection changes (also when the program changes it),
// NM_CLICK, NM_DBLCLK, LVN_KEYDOWN for keys, and LVN_ENDLABELEDIT when an in-place edit (EditLabel)
// ends: with the text (changed or not), or without one when the edit was cancelled (Escape). While
// the parent handles it the row still shows its old text, which the handler may change; an answer
// other than 0 then makes the typed text the row's. A right click (or the menu key) calls
// OnContextMenu with the point on the screen.

#include "platform/ui/CWnd.h"

#include <optional>

namespace platform::ui {

using POSITION = std::intptr_t; // 0 ends an iteration

// Set on the lists a dialog template makes: their columns share the list's width (see InsertColumn).
inline constexpr const char* kFitColumnsProperty = "orvantaFitColumns";

constexpr DWORD LVS_EX_GRIDLINES = 0x1;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x20;

class ORVANTA_EXPORT CListCtrl : public CWnd {
public:
    bool Create(DWORD style, const CRect& rect, CWnd* parent, int id);

    // A column is at least as wide as its heading; in a list of a dialog template the columns shrink
    // to share the list's width when they would be wider.
    int InsertColumn(int column, std::wstring_view heading, int format = LVCFMT_LEFT, int width = -1,
                     int subItem = -1);
    // From now on a text wider than its column goes on over further lines of its row: the rows are as
    // tall as their texts need.
    void WrapLongTexts();
    bool DeleteColumn(int column);
    int GetColumnCount() const;
    bool SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;

    int InsertItem(int index, std::wstring_view text); // -1 when it fails
    bool SetItemText(int item, int subItem, std::wstring_view text);
    std::wstring GetItemText(int item, int subItem) const;
    bool DeleteItem(int item);
    bool DeleteAllItems();
    int GetItemCount() const;
    bool SetItemData(int item, UINT_PTR data);
    UINT_PTR GetItemData(int item) const;

    // flags LVNI_SELECTED or LVNI_FOCUSED; start -1 searches from the first row.
    int GetNextItem(int start, UINT flags) const;
    UINT GetSelectedCount() const;
    POSITION GetFirstSelectedItemPosition() const;
    int GetNextSelectedItem(POSITION& position) const;
    bool SetItemState(int item, UINT state, UINT mask);
    UINT GetItemState(int item, UINT mask) const;
    bool EnsureVisible(int item, bool partialOk);
    // The rows that fit in the client area at once (at least 1), and the first row shown.
    int GetCountPerPage() const;
    int GetTopIndex() const;
    DWORD SetExtendedStyle(DWORD style);
    int FindItemByText(std::wstring_view text) const; // exact, first column; -1 when none
    // The row under a point of the client area (the heading included), -1 when none; the column
    // there (-1 when none) into *subItem.
    int HitTest(const CPoint& point, int* subItem = nullptr) const;
    // The top left corner of a row in the client area (the heading included); false without the row.
    bool GetItemPosition(int item, CPoint* point) const;

    // In-place editing of the row's first column; the editor takes at most limit characters (0: any)
    // and starts with the row's text, or with editorText where the row shows more than is edited.
    bool EditLabel(int item);
    bool EditLabel(int item, std::wstring_view editorText);
    void SetLabelEditLimit(int limit) { m_labelLimit = limit; }
    // Characters the editor does not take, typed or pasted; with a why, the editor says it in a tip
    // each time it drops one.
    void SetLabelEditRefused(std::wstring characters, std::wstring why = {}) {
        m_labelRefused = std::move(characters);
        m_labelRefusedWhy = std::move(why);
    }
    // Whether a row's label is being edited, and the end of that edit (its text kept or dropped).
    bool IsEditingLabel() const { return m_editing >= 0; }
    void EndEditLabelNow(bool cancel);

protected:
    void OnAttach() override;
    void OnDetach() override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    // A context menu is asked for at the screen point; nothing by default.
    virtual void OnContextMenu(CWnd* window, CPoint screen);

private:
    bool startEdit(int item);

    std::vector<QMetaObject::Connection> m_connections;
    DWORD m_extendedStyle = 0;
    int m_labelLimit = 0;
    std::wstring m_labelRefused;
    std::wstring m_labelRefusedWhy;
    int m_editing = -1;
    std::wstring m_editOld;
    std::optional<std::wstring> m_editorText;
};

} // namespace platform::ui
