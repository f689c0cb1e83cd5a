/*
 * Pairs two list boxes with two edits and writes the edits back to the caller's strings as quoted
 * lists. The edits hold the working state: a click in a list rewrites its edit, and the edit's
 * change notification reselects the list, so clicked and typed choices take one path. A change of
 * the sources also empties the technicians and reads their list again for the new sources. The
 * flag m_updating keeps the page's own writes from running these handlers again, and the caller's
 * strings are written only when the page is applied.
 */
#include "plugins/export/errexport/CErrorsFilterPage.h"

#include "plugins/export/errexport/CErrexportSql.h"
#include "plugins/framework/ConfigurationSheet.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfExceptionInfo.h"
#include "appcore/database/ErrorArchive.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Notify.h"
#include "platform/ui/ShowHelp.h"
#include "viscocommon/ArchiveException.h"

#include <cwctype>
#include <filesystem>

namespace ui = platform::ui;
namespace db = platform::database;

namespace {

constexpr unsigned kUnstorableText = 263; // framework

// Folds one character at a time by the process's C locale, so "jo" and "Jo" compare equal as "JO".
std::wstring upperText(std::wstring text) {
    for (wchar_t& c : text)
        c = wchar_t(std::towupper(wint_t(c)));
    return text;
}

// The values of the query's one column, read through the error archive.
std::vector<std::wstring> archiveValues(const db::BoundQuery& query) {
    ArrayOfExceptionInfo errors;
    CErrorQueryFilter filter(query);
    GetErrorArchive()->retrieveErrors(&errors, &filter);
    // The archive returns whole error records, so the column to take is told from the statement's
    // text. The wording must stay in step with ErrorTechniciansQuery: without this match the
    // instrument types would be listed as technicians.
    const bool technician = query.sql.find("DISTINCT Technician") != std::string::npos;
    std::vector<std::wstring> values;
    for (const auto& error : errors)
        values.push_back(technician ? error->technician : error->instrumentType);
    return values;
}

} // namespace

db::BoundQuery ErrorSourcesQuery() {
    return {"SELECT DISTINCT InstrumentType FROM Errors", {}};
}

// Adds one placeholder per source and binds the sources in the same order, so typed text never
// becomes part of the SQL. Two sources give "WHERE InstrumentType IN (?, ?)".
db::BoundQuery ErrorTechniciansQuery(const std::wstring& sources) {
    db::BoundQuery query{"SELECT DISTINCT Technician FROM Errors", {}};
    const std::vector<std::wstring> items = SelectionItems(sources);
    // No source named means all sources, so the condition is left out rather than written with an
    // empty list.
    if (items.empty())
        return query;
    query.sql += " WHERE InstrumentType IN (";
    for (std::size_t i = 0; i < items.size(); ++i) {
        query.sql += i ? ", ?" : "?";
        query.values.emplace_back(items[i]);
    }
    query.sql += ")";
    return query;
}

// The page keeps references to both strings, so they must outlive it.
CErrorsFilterPage::CErrorsFilterPage(std::wstring& sources, std::wstring& technicians, std::function<bool()> locked,
                                     ErrorListSource source, std::wstring helpTopic)
    : CPropertyPage(kTemplateId), m_sources(sources), m_technicians(technicians), m_locked(std::move(locked)),
      m_source(source ? std::move(source) : ErrorListSource(archiveValues)) {
    onMessage(ui::WM_COMMANDHELP, [topic = std::move(helpTopic)](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        // With an error code passed in, an unreadable current directory gives an empty path
        // instead of an exception.
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::current_path(error);
        ui::showHelp(folder.wstring() + L"/" + topic);
        return 1;
    });
    onControl(kSourceList, ui::LBN_SELCHANGE, [this] { onListChanged(kSourceList, kSourcesEdit); });
    onControl(kTechnicianList, ui::LBN_SELCHANGE, [this] { onListChanged(kTechnicianList, kTechniciansEdit); });
    onControl(kSourcesEdit, ui::EN_CHANGE, [this] { onSourcesEdited(); });
    onControl(kTechniciansEdit, ui::EN_CHANGE, [this] { onTechniciansEdited(); });
}

std::wstring CErrorsFilterPage::QuoteList(const std::wstring& text, wchar_t quote) {
    return CSamplesFilterPage::QuoteList(text, quote);
}

void CErrorsFilterPage::fill(int listId, const db::BoundQuery& query) {
    auto* list = GetDlgItemAs<ui::CListBox>(listId);
    list->ResetContent();
    // The list is cleared first and the values are read whole before the first is added, so a
    // failed read leaves it empty. The page stays usable, as names can still be typed.
    try {
        for (const std::wstring& value : m_source(query)) {
            if (!value.empty() && list->FindStringExact(-1, value) < 0)
                list->AddString(value);
        }
    } catch (const ArchiveException& error) {
        ui::MessageBeep();
        ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
    }
}

void CErrorsFilterPage::FillTechnicianList(const std::wstring& sources) {
    // The old value is put back rather than false, since this runs both inside onSourcesEdited,
    // with the flag set, and as a public call, with it clear.
    const bool updating = m_updating;
    m_updating = true;
    SetDlgItemText(kTechniciansEdit, L"");
    m_updating = updating;
    fill(kTechnicianList, ErrorTechniciansQuery(sources));
}

void CErrorsFilterPage::SelectItems(int listId, const std::wstring& text) {
    auto* list = GetDlgItemAs<ui::CListBox>(listId);
    if (list->GetCount() == 0)
        return;
    for (int i = 0; i < list->GetCount(); ++i)
        list->SetSel(i, false);
    // Items that match no entry are passed over, so the text may name values the list does not
    // hold. Quoted text works too: 'TLX62' selects TLX62.
    for (const std::wstring& item : SelectionItems(text)) {
        for (int i = 0; i < list->GetCount(); ++i) {
            if (upperText(list->GetText(i)) == upperText(item))
                list->SetSel(i, true);
        }
    }
}

void CErrorsFilterPage::onListChanged(int listId, int editId) {
    if (m_updating)
        return;
    auto* list = GetDlgItemAs<ui::CListBox>(listId);
    std::wstring text;
    for (int index : list->GetSelItems()) {
        if (!text.empty())
            text += L", ";
        text += list->GetText(index);
    }
    // Written with the flag clear on purpose: the edit's change handler must run, as it refills
    // the technicians after a choice of sources. The whole text is replaced, so a typed name
    // without a list entry is lost.
    SetDlgItemText(editId, text);
}

// Runs at each change of the text, so the technicians are queried again while a name is still
// being typed.
void CErrorsFilterPage::onSourcesEdited() {
    if (m_updating)
        return;
    m_updating = true;
    const std::wstring text = GetDlgItemText(kSourcesEdit);
    SelectItems(kSourceList, text);
    FillTechnicianList(text);
    m_updating = false;
}

void CErrorsFilterPage::onTechniciansEdited() {
    if (m_updating)
        return;
    m_updating = true;
    SelectItems(kTechnicianList, GetDlgItemText(kTechniciansEdit));
    m_updating = false;
}

bool CErrorsFilterPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    ui::CWaitCursor wait;
    // Without the flag, setting the sources edit below would run onSourcesEdited and read the
    // technicians a second time.
    m_updating = true;
    fill(kTechnicianList, ErrorTechniciansQuery(m_sources));
    fill(kSourceList, ErrorSourcesQuery());
    SetDlgItemText(kSourcesEdit, m_sources);
    SetDlgItemText(kTechniciansEdit, m_technicians);
    // Selecting works on existing entries, so it has to follow both fills.
    SelectItems(kSourceList, m_sources);
    SelectItems(kTechnicianList, m_technicians);
    m_updating = false;
    if (locked()) {
        // A started export keeps its filters: the edits show them and refuse changes.
        for (int id : {kSourceList, kTechnicianList})
            GetDlgItem(id)->EnableWindow(false);
        for (int id : {kSourcesEdit, kTechniciansEdit})
            GetDlgItemAs<ui::CEdit>(id)->SetReadOnly(true);
    }
    return true;
}

bool CErrorsFilterPage::OnApply() {
    // Reports success without storing, so this page does not keep the sheet from closing.
    if (locked())
        return true;
    // A tab or vertical tab would shift the fields of the stored settings.
    for (int id : {kSourcesEdit, kTechniciansEdit}) {
        const std::wstring text = GetDlgItemText(id);
        if (text.find_first_of(L"\t\v") != std::wstring::npos) {
            ui::MessageBeep();
            ui::AfxMessageBox(FrameworkMessage(kUnstorableText, {text}), ui::MB_OK);
            return false;
        }
    }
    // Both edits have passed the check before either string is written, so a refusal leaves both
    // as they were.
    m_sources = QuoteList(GetDlgItemText(kSourcesEdit), L'\'');
    m_technicians = QuoteList(GetDlgItemText(kTechniciansEdit), L'\'');
    return true;
}
