/*
 * Lets the user name a tray set-up or pick an existing name, and returns only that name; saving,
 * restoring or deleting is left to the caller. OnInitDialog lists the stored names and adapts the
 * controls to the mode, and OnOK checks the input before closing. The caller's string is emptied
 * at the start and set only by a successful OnOK, so a cancelled dialog leaves it empty.
 */
#include "kincoregui/samples/SampleArchiveDlg.h"

#include "kincoregui/samples/TrayUiResources.h"

#include "kincore/ArchiveFactory.h"
#include "kincore/SampleTrayNameArchive.h"
#include "kincore/SampleTrayNameArchiveData.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cwctype>

namespace ui = platform::ui;

namespace KV_COMMONGUI {

namespace {

constexpr unsigned kOverwriteString = 36001;
constexpr unsigned kNoNameString = 36002;
constexpr unsigned kNoSelectionString = 36003;
constexpr unsigned kModeCaptions[] = {35006, 35007, 35008};

// "  Tray 4 " has its first other character at 2 and its last at 7, so 7 - 2 + 1 = 6 characters
// remain: "Tray 4". Text of blanks alone gives an empty string, which OnOK refuses.
std::wstring trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

} // namespace

SampleArchiveDlg::SampleArchiveDlg(std::wstring& name, const KV_COMMON::SampleTrayDataArchiveFilter& filter,
                                   int mode, ui::CWnd* parent)
    : CDialog(kTemplateId, parent), m_name(name), m_filter(filter), m_mode(mode) {
    // A click on the row already selected changes no item, so the click is handled too: it brings
    // the name back after the user has edited the box.
    for (int code : {ui::LVN_ITEMCHANGED, ui::NM_CLICK})
        onNotify(kListId, code, [this](ui::NMHDR&, ui::LRESULT& result) {
            if (m_mode == Save)
                copySelectionToEdit();
            result = 0;
        });
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM wParam, ui::LPARAM lParam) -> ui::LRESULT {
        ui::CWnd* main = ui::AfxGetMainWnd();
        return main ? main->SendMessage(ui::WM_COMMANDHELP, wParam, lParam) : 0;
    });
}

std::intptr_t SampleArchiveDlg::DoModal() {
    TrayUiScope resources;
    return CDialog::DoModal();
}

bool SampleArchiveDlg::OnInitDialog() {
    TrayUiScope resources;
    CDialog::OnInitDialog();
    m_nameEdit.SubclassDlgItem(kNameId, this);
    m_nameEdit.LimitText(kNameLimit);
    m_list.SubclassDlgItem(kListId, this);
    m_list.InsertColumn(0, L"", ui::LVCFMT_LEFT, 200, 0);
    if (const auto archive =
            KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::SampleTrayNameArchive::getArchiveType())) {
        ORVANTA_CMN::ArchiveDataList records;
        archive->retrieveData(records, m_filter);
        if (!records.empty()) {
            // Only the first record is read; it carries the whole list of names. With no archive
            // or no record the list stays empty.
            if (const auto* names = dynamic_cast<const KV_COMMON::SampleTrayNameArchiveData*>(records.front().get())) {
                for (const std::wstring& name : names->names)
                    m_list.InsertItem(m_list.GetItemCount(), name);
            }
        }
    }
    // Keeps the index inside the three captions: a mode of 5 gets the last one.
    const int mode = std::clamp(m_mode, 0, 2);
    SetDlgItemText(ui::IDOK, trayUiString(kModeCaptions[mode]));
    if (mode == Save) {
        SetDlgItemText(kNameId, L"");
    } else {
        // With nothing to restore or delete, OK could only lead to the "no selection" message.
        if (m_list.GetItemCount() == 0)
            GetDlgItem(ui::IDOK)->EnableWindow(false);
        GetDlgItem(kNameId)->ShowWindow(ui::SW_HIDE);
        GetDlgItem(kLabelId)->ShowWindow(ui::SW_HIDE);
    }
    m_name.clear();
    return true;
}

void SampleArchiveDlg::copySelectionToEdit() {
    const int selected = m_list.GetNextItem(-1, ui::LVNI_SELECTED);
    // A change notification also arrives when a row loses its selection; the typed name is then
    // kept.
    if (selected >= 0)
        SetDlgItemText(kNameId, m_list.GetItemText(selected, 0));
}

void SampleArchiveDlg::refocusName() {
    m_nameEdit.SetFocus();
    // Selects the whole text, so the next key replaces the rejected name.
    m_nameEdit.SetSel(0, -1);
}

void SampleArchiveDlg::OnOK() {
    TrayUiScope resources;
    if (m_mode == Save) {
        const std::wstring name = trimmed(GetDlgItemText(kNameId));
        if (name.empty()) {
            ui::AfxMessageBox(trayUiString(kNoNameString), ui::MB_OK);
            refocusName();
            return;
        }
        bool exists = false;
        for (int i = 0; i < m_list.GetItemCount() && !exists; ++i) {
            const std::wstring item = m_list.GetItemText(i, 0);
            // The lengths are compared first because std::equal reads as many characters from name
            // as item has. Case is ignored, so "tray a" collides with a stored "Tray A".
            exists = item.size() == name.size() &&
                     std::equal(item.begin(), item.end(), name.begin(),
                                [](wchar_t a, wchar_t b) { return std::towlower(a) == std::towlower(b); });
        }
        // "No" is the default button, so pressing Enter by habit doesn't agree to overwriting.
        if (exists && ui::AfxMessageBox(trayUiString(kOverwriteString),
                                        ui::MB_YESNO | ui::MB_ICONQUESTION | ui::MB_DEFBUTTON2) != ui::IDYES) {
            refocusName();
            return;
        }
        // Passes on the user's spelling without outer blanks, even where a stored name differs
        // from it in case.
        m_name = name;
    } else {
        const int selected = m_list.GetNextItem(-1, ui::LVNI_SELECTED);
        if (selected < 0) {
            ui::AfxMessageBox(trayUiString(kNoSelectionString), ui::MB_OK);
            return;
        }
        m_name = m_list.GetItemText(selected, 0);
    }
    EndDialog(ui::IDOK);
}

} // namespace KV_COMMONGUI
