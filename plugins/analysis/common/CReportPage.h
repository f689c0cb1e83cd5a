#pragma once

// The report column pages of the report configuration sheets: the grid of report columns (name,
// precision, format, units) edited in place over a report's item catalog, and the sample-run
// report's page with its two kinds of run shown and two tolerances. A page writes the settings
// only when the sheet is confirmed. GUI thread.

#include "plugins/analysis/common/CReportItemCatalog.h"
#include "plugins/analysis/common/CSampleRunConfig.h"

#include "appcore/dialogs/CNumEdit.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CStatic.h"
#include "viscocommon/ListControl.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

class CDataFormatList;

// The precision editor: digits within the name's range, Backspace; Enter ends, Escape cancels. It
// widens as its text grows.
class CInPlaceEdit : public platform::ui::CEdit {
public:
    CInPlaceEdit(CDataFormatList& list, int row, int column, std::pair<int, int> range);
    bool Create(const platform::ui::CRect& rect, const std::wstring& text);

protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void PostNcDestroy() override;

private:
    // The bordered range label beside the cell.
    void showRange(const platform::ui::CRect& cell);
    void end(bool cancelled, bool backToGrid);
    // As digits are typed the edit grows to show them all.
    void widenToText();

    CDataFormatList& m_list;
    int m_row, m_column;
    std::pair<int, int> m_range;
    platform::ui::CStatic* m_label = nullptr;
    bool m_ended = false;
};

// The name, format and units editor: a drop-down list of the choices, dropped down as it opens. A
// click on an entry, or the arrow keys and Enter, choose; Escape cancels; the list's closing ends the
// edit, and so does the focus leaving.
class CInPlaceComboBox : public platform::ui::CComboBox {
public:
    CInPlaceComboBox(CDataFormatList& list, int row, int column);
    // Drops down below cell a list of the choices, shown by their labels, of at most rows entries.
    bool Create(const platform::ui::CRect& cell, int rows, const std::vector<std::wstring>& choices,
                const std::vector<std::wstring>& labels, int selected);
    // Ends the edit with the selected entry, or cancelled.
    void end(bool cancelled);

protected:
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void OnCloseUp() override;
    void PostNcDestroy() override;

private:
    CDataFormatList& m_list;
    int m_row, m_column;
    std::vector<std::wstring> m_choices; // what each entry puts into the cell
    bool m_cancelled = false;
    bool m_ended = false;
};

class CDataFormatList : public HVXCMN::ListControl {
public:
    enum Column { kName = 0, kPrecision = 1, kFormat = 2, kUnits = 3 };

    explicit CDataFormatList(const CReportItemCatalog& catalog) : m_catalog(catalog) {}

    // The columns and the last row ("Click here to add new item").
    void Setup();
    // Rows from a report item list; the last row stays last.
    void LoadItems(const std::wstring& items);
    // The report item list of the rows (range names expanded); nothing when there are no rows.
    std::optional<std::wstring> StoredItems() const;
    // Rows not counting the last one.
    int rowCount() const { return GetItemCount() - 1; }

    // Opens the in-place editor of a cell; false (with a beep where the user is refused) when none.
    bool EditSubItem(int row, int column);
    // An editor's report: no text when the edit was cancelled.
    void EndEdit(int row, int column, const std::optional<std::wstring>& text);
    void InsertRow(int row);
    void DeleteRow(int row);
    // The open editor, if any (for the tests).
    platform::ui::CWnd* editor() const { return m_editor; }
    void editorGone(platform::ui::CWnd* editor);

    int currentRow() const { return m_row; }
    int currentColumn() const { return m_column; }
    // A click on a cell: the cell becomes current, or, when it is current already or on the last
    // row, it is edited.
    void OnCellClicked(int row, int column);
    // The row menu at a point of the screen ("Insert New", "Delete"); offered for every row but
    // the last, over the name column.
    void ShowRowMenu(int row, int column, int x, int y);

protected:
    void OnContextMenu(platform::ui::CWnd* window, platform::ui::CPoint screen) override;
    void OnAttach() override;
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;

private:
    platform::ui::CRect cellRect(int row, int column) const;
    std::array<int, 4> columnWidths(int width) const;
    int formatIndex(const std::wstring& name, const std::wstring& format) const;
    void addLastRow();
    void restyle();

    const CReportItemCatalog& m_catalog;
    int m_row = 0;
    int m_column = 0;
    int m_lastPicked = -1;
    platform::ui::CWnd* m_editor = nullptr;
};

// A page whose grid (control 1032) edits a report's item list over its catalog.
class CReportColumnsPage : public platform::ui::CPropertyPage {
public:
    static constexpr int kListId = 1032;

    CDataFormatList& list() { return m_list; }

protected:
    CReportColumnsPage(platform::ui::UINT templateId, CReportItemCatalog catalog);
    // Fills the grid from a report item list; from OnInitDialog.
    void ShowColumns(const std::wstring& items);
    // The grid's report item list; nothing, after a beep and the message, when there is no row.
    std::optional<std::wstring> ColumnsToStore();

private:
    CReportItemCatalog m_catalog;
    CDataFormatList m_list;
};

class CReportPage : public CReportColumnsPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 107;
    static constexpr int kKinematicId = 1038, kCheckId = 1039, kKvLabelId = 8000, kKvEditId = 1029,
                         kKeLabelId = 8001, kKeEditId = 1030;

    CReportPage(CSampleRunConfig& settings, int userLevel);
    bool OnInitDialog() override;
    bool OnApply() override;

private:
    void showTolerance();

    CSampleRunConfig& m_settings;
    CNumEdit m_kvEdit{2, 2, -0.01, 100.0};
    CNumEdit m_keEdit{2, 2, -0.01, 100.0};
};
