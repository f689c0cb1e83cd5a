#pragma once

// The report column page of the sample-run report's configuration sheet: the grid of report
// columns (name, precision, format, units) edited in place, the two kinds of run shown and the two
// tolerances. It writes the settings only when the sheet is confirmed. GUI thread.

#include "plugins/analysis/common/CReportItemCatalog.h"
#include "plugins/analysis/common/CSampleRunConfig.h"

#include "appcore/dialogs/CNumEdit.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CPropertyPage.h"
#include "platform/ui/CStatic.h"
#include "viscocommon/ListControl.h"

#include <optional>
#include <string>
#include <vector>

class CDataFormatList;

// The precision editor: digits within the name's range, Backspace; Enter ends, Escape cancels.
class CInPlaceEdit : public platform::ui::CEdit {
public:
    CInPlaceEdit(CDataFormatList& list, int row, int column, std::pair<int, int> range);
    bool Create(const platform::ui::CRect& rect, const std::wstring& text);

protected:
    void OnChar(platform::ui::UINT ch, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void PostNcDestroy() override;

private:
    void end(bool cancelled);

    CDataFormatList& m_list;
    int m_row, m_column;
    std::pair<int, int> m_range;
    platform::ui::CStatic* m_label = nullptr;
    bool m_ended = false;
};

// The name, format and units editor: a drop-down list of the choices.
class CInPlaceComboBox : public platform::ui::CComboBox {
public:
    CInPlaceComboBox(CDataFormatList& list, int row, int column);
    bool Create(const platform::ui::CRect& rect, const std::vector<std::wstring>& choices, int selected);
    // Ends the edit with the selected entry, or cancelled.
    void end(bool cancelled);

protected:
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;
    void OnKillFocus(platform::ui::CWnd* next) override;
    void PostNcDestroy() override;

private:
    CDataFormatList& m_list;
    int m_row, m_column;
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

protected:
    void OnKeyDown(platform::ui::UINT key, platform::ui::UINT repeat, platform::ui::UINT flags) override;

private:
    platform::ui::CRect cellRect(int row, int column) const;
    int formatIndex(const std::wstring& name, const std::wstring& format) const;
    void addLastRow();

    const CReportItemCatalog& m_catalog;
    int m_row = 0;
    int m_column = 0;
    int m_lastPicked = -1;
    platform::ui::CWnd* m_editor = nullptr;
};

class CReportPage : public platform::ui::CPropertyPage {
public:
    static constexpr platform::ui::UINT kTemplateId = 107;
    static constexpr int kListId = 1032, kKinematicId = 1038, kCheckId = 1039, kKvLabelId = 8000, kKvEditId = 1029,
                         kKeLabelId = 8001, kKeEditId = 1030;

    CReportPage(CSampleRunConfig& settings, int userLevel);
    bool OnInitDialog() override;
    bool OnApply() override;

    CDataFormatList& list() { return m_list; }

private:
    void showTolerance();

    CSampleRunConfig& m_settings;
    CReportItemCatalog m_catalog;
    CDataFormatList m_list;
    CNumEdit m_kvEdit{2, 2, -0.01, 100.0};
    CNumEdit m_keEdit{2, 2, -0.01, 100.0};
};
