/*
 * Saves the configuration of one open analysis under a name the user types or picks, then renames
 * the analysis to the ID of that record. OnInitDialog lists the names already saved for the
 * analysis type, and copySelectionToName brings a picked one into the name field. OnOK trims the
 * name, builds the ID, saves, and only then renames and closes. The analysis, archive and manager
 * are held but not owned, and must outlive the dialog.
 */
#include "appcore/dialogs/CAnlysSave.h"

#include "appcore/analysis/Analysis.h"
#include "appcore/analysis/AnalysisManager.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/dialogs/ConfigurationDelete.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"

#include <cwctype>
#include <string>
#include <vector>

namespace ui = platform::ui;

namespace {

// Cuts white space at both ends and keeps it inside: for " a b " first stops at 1 and last at 4,
// which leaves "a b". Text of white space only gives an empty string, because first runs up to
// last.
std::wstring trimmed(const std::wstring& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::iswspace(static_cast<wint_t>(text[first])))
        ++first;
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

} // namespace

CAnlysSave::CAnlysSave(Analysis* analysis, AnalysisArchive* archive, AnalysisManager* manager,
                       ui::CWnd* parent)
    : CDialog(kTemplateId, parent), m_analysis(analysis), m_archive(archive ? archive : GetAnalysisArchive()),
      m_manager(manager ? manager : GetAnalysisManager()) {
    onNotify(kConfigurationListId, ui::LVN_ITEMCHANGED,
             [this](ui::NMHDR&, ui::LRESULT&) { copySelectionToName(); });
    // Clicking the row that is already selected changes no item state, so this second notification
    // is needed to bring its name back after the user has typed over it.
    onNotify(kConfigurationListId, ui::NM_CLICK, [this](ui::NMHDR&, ui::LRESULT&) { copySelectionToName(); });
    onControl(kDeleteId, ui::BN_CLICKED, [this] { onDelete(); });
}

bool CAnlysSave::OnInitDialog() {
    CDialog::OnInitDialog();
    m_configurations.SubclassDlgItem(kConfigurationListId, this);
    ui::CRect area;
    m_configurations.GetClientRect(&area);
    m_configurations.InsertColumn(0, L"", ui::LVCFMT_LEFT, area.Width());
    auto* name = GetDlgItemAs<ui::CEdit>(kNameId);
    name->LimitText(kMaxNameLength);
    fillConfigurations();
    name->SetWindowText(L"");
    GotoDlgCtrl(name);
    // False keeps the focus just given to the name field; true would let the dialog set its
    // default focus.
    return false;
}

void CAnlysSave::fillConfigurations() {
    m_configurations.DeleteAllItems();
    std::vector<std::wstring> names;
    try {
        m_archive->listStates(names, m_analysis->GetType());
    } catch (const ArchiveException&) {
        // Listed as far as the archive could; saving still works.
    }
    for (const std::wstring& name : names)
        m_configurations.InsertItem(m_configurations.GetItemCount(), name);
}

// Losing the selection also counts as an item change; the name field then keeps its text.
void CAnlysSave::copySelectionToName() {
    const int selected = m_configurations.GetNextItem(-1, ui::LVNI_SELECTED);
    if (selected >= 0)
        SetDlgItemText(kNameId, m_configurations.GetItemText(selected, 0));
}

void CAnlysSave::OnOK() {
    const std::wstring name = trimmed(GetDlgItemText(kNameId));
    // An empty name leaves the dialog open without a message.
    if (name.empty())
        return;
    const std::wstring id = APPCORE::configurationId(name, m_analysis->GetType());
    try {
        m_archive->saveConfiguration(id, m_analysis);
    } catch (const ArchiveException& error) {
        ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
        return;
    }
    // Renaming comes after saving, so a failed save leaves the analysis under its old ID.
    m_manager->renameAnalysis(m_analysis, id);
    EndDialog(ui::IDOK);
}

void CAnlysSave::onDelete() {
    const int selected = m_configurations.GetNextItem(-1, ui::LVNI_SELECTED);
    if (selected < 0)
        return;
    const std::wstring name = m_configurations.GetItemText(selected, 0);
    if (!APPCORE::confirmAndDeleteConfiguration(*m_archive, name, m_analysis->GetType()))
        return;
    // The list is read again from the archive, and the first remaining name is then selected so
    // that Delete can be used repeatedly.
    fillConfigurations();
    if (m_configurations.GetItemCount() > 0)
        m_configurations.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                                      ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
}

void CAnlysSave::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    if (key == ui::VK_DELETE) {
        onDelete();
        return;
    }
    CDialog::OnKeyDown(key, repeat, flags);
}
