/*
 * Edits the matcher's domains in a list whose selected row is mirrored in two edits. Choosing
 * tubes fills an edit, a change in an edit goes to the selected row, and a change of selection
 * stores the edits in the row that loses it and loads the row that gains it. m_loadingRow marks
 * the times when the code itself sets these texts, so that they are not taken for typing.
 * OnInitialUpdate binds and fills the controls; apply gathers the rows into a ViSettings for the
 * comparer.
 */
#include "vicompare/CGenCfgVw.h"

#include "platform/system/Format.h"
#include "platform/system/Paths.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Notify.h"
#include "platform/ui/ShowHelp.h"
#include "vicompare/CBaseAction.h"
#include "vicompare/CVIComparer.h"
#include "vicompare/ViStrings.h"
#include "viscocommon/CViscoException.h"

#include <QListWidget>

#include <cwctype>
#include <locale>

namespace ui = platform::ui;

namespace VICOMPARE {

namespace {

constexpr int kDomainList = 1000;
constexpr int kAllowInvalidBox = 1001;
constexpr int kLowTubeBox = 1007;
constexpr int kHighTubeBox = 1008;
constexpr int kLowEdit = 1011;
constexpr int kHighEdit = 1012;
constexpr int kAddButton = 3;
constexpr int kDeleteButton = 4;
constexpr int kHelpButton = 57670;

// Column 0 holds the row number, a mere label that apply does not read.
constexpr int kLowColumn = 1;
constexpr int kHighColumn = 2;

// Text of blanks only comes back empty: begin runs up to end, and the second loop has nothing left
// to do.
std::wstring trimmedTube(const std::wstring& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::iswspace(text[begin]))
        ++begin;
    while (end > begin && std::iswspace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

CGenCfgVw::CGenCfgVw(CVIComparer& comparer, std::shared_ptr<ActionLink> link)
    : CFormView(kTemplateId), m_comparer(comparer), m_link(std::move(link)) {
    onCommand(ui::IDOK, [this] { apply(); });
    onCommand(ui::IDCANCEL, [this] { cancel(); });
    onCommand(kAddButton, [this] { addDomain(); });
    onCommand(kDeleteButton, [this] { deleteDomain(); });
    onCommand(kHelpButton, [] {
        ui::showHelp((platform::paths::programFolder() / kHelpTopic).wstring());
    });
    onControl(kLowTubeBox, ui::LBN_SELCHANGE, [this] { tubesChosen(m_lowTubes, m_lowEdit); });
    onControl(kHighTubeBox, ui::LBN_SELCHANGE, [this] { tubesChosen(m_highTubes, m_highEdit); });
    onControl(kLowEdit, ui::EN_CHANGE, [this] { editChanged(m_lowEdit, kLowColumn); });
    onControl(kHighEdit, ui::EN_CHANGE, [this] { editChanged(m_highEdit, kHighColumn); });
    onNotify(kDomainList, ui::LVN_ITEMCHANGED, [this](ui::NMHDR& header, ui::LRESULT&) {
        // The cast works because an NMLISTVIEW starts with its NMHDR.
        auto& change = reinterpret_cast<ui::NMLISTVIEW&>(header);
        // The XOR leaves the state bits that differ, so a row that only gains or loses the focus
        // is ignored.
        if (((change.uNewState ^ change.uOldState) & ui::LVIS_SELECTED) == 0)
            return;
        rowSelectionChanged(change.iItem, (change.uNewState & ui::LVIS_SELECTED) != 0);
    });
}

// Finishing here rather than in apply or cancel also covers the window's own close button. If the
// action was aborted before, the link has no watcher left and nobody is told twice.
CGenCfgVw::~CGenCfgVw() {
    if (m_link)
        m_link->finish();
}

void CGenCfgVw::OnInitialUpdate() {
    if (auto* frame = GetParentFrame()) {
        frame->SetTitle(moduleString(kGeneralConfigurationString));
        frame->OnUpdateFrameTitle(false);
    }
    m_domains.SubclassDlgItem(kDomainList, this);
    m_domains.InsertColumn(0, moduleString(kDomainColumnString), ui::LVCFMT_CENTER, 80);
    m_domains.InsertColumn(1, moduleString(kLowColumnString), ui::LVCFMT_CENTER, 150);
    m_domains.InsertColumn(2, moduleString(kHighColumnString), ui::LVCFMT_CENTER, 150);
    m_allowInvalid.SubclassDlgItem(kAllowInvalidBox, this);
    m_lowTubes.SubclassDlgItem(kLowTubeBox, this);
    m_highTubes.SubclassDlgItem(kHighTubeBox, this);
    m_lowEdit.SubclassDlgItem(kLowEdit, this);
    m_highEdit.SubclassDlgItem(kHighEdit, this);

    m_loadingRow = true;
    // Looked at before the settings are taken: read in between, they are refused all the same. The
    // worker reads them again; the view does not wait for the database itself.
    m_showsDefaults = m_comparer.settingsUnread();
    // A copy taken under the comparer's lock, so the worker may change its settings while the rows
    // are filled.
    const ViSettings settings = m_comparer.settings();
    for (std::size_t k = 0; k < settings.domains.size(); ++k) {
        const int row = m_domains.InsertItem(int(k), std::to_wstring(k));
        m_domains.SetItemText(row, kLowColumn, settings.domains[k].low);
        m_domains.SetItemText(row, kHighColumn, settings.domains[k].high);
    }
    m_allowInvalid.SetCheck(settings.allowInvalid ? ui::BST_CHECKED : ui::BST_UNCHECKED);
    m_loadingRow = false;

    try {
        for (const std::wstring& tray : m_comparer.knownTubes()) {
            const std::wstring tube = trimmedTube(tray);
            // A blank tube would put an empty name into the lists that tubesChosen joins.
            if (tube.empty())
                continue;
            m_lowTubes.AddString(tube);
            m_highTubes.AddString(tube);
        }
    } catch (const std::exception& error) {
        // The view opens all the same, with empty tube boxes.
        const std::string text = error.what();
        ui::AfxMessageBox(std::wstring(text.begin(), text.end()), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    // Done after filling, since the row height is measured on the first entry.
    for (ui::CListBox* box : {&m_lowTubes, &m_highTubes})
        showWholeRows(*box);
    // Selecting the row raises the notification that loads the edits; without any domain this does
    // nothing.
    selectRow(0);
}

// As the system's own list boxes do, a tube box is as high as a whole number of its rows: the last
// row it shows is never cut (the box scrolls to the others).
void CGenCfgVw::showWholeRows(ui::CListBox& box) {
    auto* list = qobject_cast<QListWidget*>(box.widget());
    if (!list || list->count() == 0)
        return;
    const int row = list->sizeHintForRow(0);
    const int frame = 2 * list->frameWidth();
    // Keeps the division below from a zero or negative row height, and a box lower than one row
    // from shrinking to none.
    if (row <= 0 || list->height() - frame < row)
        return;
    // Integer division drops the cut row: height 100, frame 2 and row 17 give 98 / 17 = 5 rows, so
    // 5 * 17 + 2 = 87.
    list->resize(list->width(), (list->height() - frame) / row * row + frame);
}

// Starting at -1 includes row 0 in the search; the result is -1 when no row is selected.
int CGenCfgVw::selectedRow() const {
    return m_domains.GetNextItem(-1, ui::LVNI_SELECTED);
}

void CGenCfgVw::selectRow(int row) {
    if (row < 0 || row >= m_domains.GetItemCount())
        return;
    m_domains.SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    m_domains.rememberFocus(row);
}

// Relies on the old row being deselected before the new one is selected. Going from row 0 to row
// 1, the edits still hold row 0's texts when they are stored there, and only then are row 1's
// loaded; the other way round, row 0 would get row 1's texts.
void CGenCfgVw::rowSelectionChanged(int row, bool selected) {
    if (row < 0 || row >= m_domains.GetItemCount())
        return;
    // Keeps editChanged from writing a text set here into whichever row counts as selected at that
    // moment.
    m_loadingRow = true;
    if (selected) {
        // Index -1 addresses all entries: the marks belonged to the row shown before.
        m_lowTubes.SetSel(-1, false);
        m_highTubes.SetSel(-1, false);
        m_lowEdit.SetWindowText(m_domains.GetItemText(row, kLowColumn));
        m_highEdit.SetWindowText(m_domains.GetItemText(row, kHighColumn));
    } else {
        m_domains.SetItemText(row, kLowColumn, m_lowEdit.GetWindowText());
        m_domains.SetItemText(row, kHighColumn, m_highEdit.GetWindowText());
    }
    m_loadingRow = false;
}

// Builds the list anew from the marked entries, so it replaces what was typed in the edit: "A1"
// and "B2" give "A1, B2", and no mark gives an empty text.
void CGenCfgVw::tubesChosen(ui::CListBox& box, ui::CEdit& edit) {
    std::wstring list;
    for (int index : box.GetSelItems()) {
        if (!list.empty())
            list += L", ";
        list += box.GetText(index);
    }
    edit.SetWindowText(list);
}

void CGenCfgVw::editChanged(ui::CEdit& edit, int column) {
    if (m_loadingRow)
        return;
    const int row = selectedRow();
    // Without a selected row the typed text has no domain to go to.
    if (row >= 0)
        m_domains.SetItemText(row, column, edit.GetWindowText());
}

void CGenCfgVw::addDomain() {
    const int count = m_domains.GetItemCount();
    // Rows count from 0, so the present count is the new row's number: after rows 0 and 1 comes 2.
    const int row = m_domains.InsertItem(count, std::to_wstring(count));
    // Must come before the new row is selected: losing the selection is what stores the edits in
    // the old row.
    for (int i = 0; i < m_domains.GetItemCount(); ++i)
        m_domains.SetItemState(i, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    selectRow(row);
}

void CGenCfgVw::deleteDomain() {
    const int row = selectedRow();
    if (row >= 0)
        m_domains.DeleteItem(row);
    for (int i = 0; i < m_domains.GetItemCount(); ++i) {
        // Closes the gap in the numbers: deleting row 1 of 0, 1, 2 leaves 0 and 2, which become 0
        // and 1.
        m_domains.SetItemText(i, 0, std::to_wstring(i));
        m_domains.SetItemState(i, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }
    selectRow(0);
}

void CGenCfgVw::apply() {
    // The selected row may hold edits that only the edits show so far.
    if (const int row = selectedRow(); row >= 0) {
        m_domains.SetItemText(row, kLowColumn, m_lowEdit.GetWindowText());
        m_domains.SetItemText(row, kHighColumn, m_highEdit.GetWindowText());
    }
    // Applying would replace the stored record, which nobody has seen, with the defaults shown
    // here.
    if (m_showsDefaults) {
        ui::AfxMessageBox(platform::format::formatW(std::locale(), moduleString(kSettingsNotSavedString),
                                                    moduleString(kStoredSettingsUnreadString)),
                          ui::MB_OK | ui::MB_ICONEXCLAMATION);
        closeFrame();
        return;
    }
    ViSettings settings;
    settings.allowInvalid = m_allowInvalid.GetCheck() == ui::BST_CHECKED;
    for (int i = 0; i < m_domains.GetItemCount(); ++i)
        settings.domains.push_back({m_domains.GetItemText(i, kLowColumn), m_domains.GetItemText(i, kHighColumn)});
    try {
        // The comparer takes the settings over before it tries to save them. After a failed save
        // they are therefore in effect although not stored; the user is told why, and the window
        // closes all the same.
        m_comparer.applySettings(settings);
    } catch (const CViscoException& error) {
        ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    closeFrame();
}

void CGenCfgVw::cancel() {
    closeFrame();
}

void CGenCfgVw::closeFrame() {
    // Posted: the frame deletes this view with itself, which must not happen inside its handler.
    if (auto* frame = GetParentFrame())
        frame->PostMessage(ui::WM_CLOSE);
}

} // namespace VICOMPARE
