/*
 * Lets the user pick an analysis type and either a saved configuration of it or a new one, and
 * leaves the result in members that OnOK sets. OnInitDialog fills the tree, whose item data are
 * indexes into m_packages and m_types. A change of selection goes through selectedType to
 * fillConfigurations, which lists the saved names and sets the radio buttons, the list and the
 * delete button to match. A deletion runs fillConfigurations again. The archive may be null: the
 * list then stays empty and deleting does nothing.
 */
#include "appcore/dialogs/CAnalysisTypeDlg.h"

#include "appcore/analysis/AnalysisPackages.h"
#include "appcore/common/CoreHelp.h"
#include "appcore/common/CoreLibrary.h"
#include "appcore/common/CoreStrings.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/dialogs/ConfigurationDelete.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"

#include <utility>
#include <vector>

namespace ui = platform::ui;

namespace {

constexpr unsigned kRegistryErrorString = 237;

} // namespace

CAnalysisTypeDlg::CAnalysisTypeDlg(AnalysisArchive* archive, ui::CWnd* parent)
    : CDialog(kTemplateId, parent), m_archive(archive) {
    onNotify(kTypeTreeId, ui::TVN_SELCHANGED, [this](ui::NMHDR&, ui::LRESULT&) { onSelectionChanged(); });
    onControl(kNewId, ui::BN_CLICKED, [this] { onNewClicked(); });
    onControl(kOpenSelectedId, ui::BN_CLICKED, [this] { onExistingClicked(); });
    onControl(kViewExistingId, ui::BN_CLICKED, [this] { onExistingClicked(); });
    onControl(kDeleteId, ui::BN_CLICKED, [this] { onDelete(); });
    onMessage(ui::WM_COMMANDHELP, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        showHelp();
        // A non-zero result marks the help request as handled, as in MFC.
        return 1;
    });
}

ui::CTreeCtrl& CAnalysisTypeDlg::tree() const {
    return *GetDlgItemAs<ui::CTreeCtrl>(kTypeTreeId);
}

bool CAnalysisTypeDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The list object must be attached to its control before the calls below can reach it, and the
    // control exists only once the dialog has been created.
    m_configurations.SubclassDlgItem(kConfigurationListId, this);
    ui::CRect area;
    m_configurations.GetClientRect(&area);
    m_configurations.InsertColumn(0, L"", ui::LVCFMT_LEFT, area.Width());
    CheckDlgButton(kOpenSelectedId, ui::BST_CHECKED);

    std::vector<std::wstring> packages;
    const bool listed = APPCORE::listAnalysisPackages(packages);
    std::vector<std::pair<ui::HTREEITEM, std::wstring>> branches;
    m_packages = packages;
    m_types.clear();
    for (std::size_t i = 0; i < packages.size(); ++i) {
        const ui::HTREEITEM branch = tree().InsertItem(APPCORE::analysisDisplayName(packages[i]), ui::TVI_ROOT, ui::TVI_SORT);
        // The tree sorts by display name, so an item's position says nothing about its place in
        // m_packages; the index is kept with the item instead.
        tree().SetItemData(branch, i);
        branches.emplace_back(branch, packages[i]);
    }
    // Packages returned despite the failure stay in the tree as branches without types.
    if (!listed) {
        ui::AfxMessageBox(APPCORE::LoadCoreString(kRegistryErrorString), ui::MB_OK);
        return true;
    }
    for (const auto& [branch, package] : branches) {
        std::vector<std::wstring> types;
        APPCORE::listAnalysisTypes(package, types);
        for (const std::wstring& type : types) {
            const ui::HTREEITEM leaf = tree().InsertItem(APPCORE::analysisDisplayName(type), branch, ui::TVI_SORT);
            // The index runs on across packages: if the first package has two types, they get 0
            // and 1, and the next package's first type gets 2.
            tree().SetItemData(leaf, m_types.size());
            m_types.push_back(type);
        }
    }
    // Nothing can be confirmed before a type is selected; onSelectionChanged and
    // fillConfigurations enable these controls later.
    GetDlgItem(ui::IDOK)->EnableWindow(false);
    GetDlgItem(kNewId)->EnableWindow(false);
    GetDlgItem(kDeleteId)->EnableWindow(false);
    return true;
}

// Packages are root items, so an item without a parent is not a type. The parent's item data index
// m_packages and the item's own index m_types. On false neither output has been touched.
bool CAnalysisTypeDlg::selectedType(std::wstring& package, std::wstring& type) const {
    const ui::HTREEITEM item = tree().GetSelectedItem();
    const ui::HTREEITEM parent = item ? tree().GetParentItem(item) : nullptr;
    if (!parent)
        return false;
    const std::size_t index = tree().GetItemData(parent);
    if (index >= m_packages.size())
        return false;
    const std::size_t typeIndex = tree().GetItemData(item);
    if (typeIndex >= m_types.size())
        return false;
    package = m_packages[index];
    type = m_types[typeIndex];
    return true;
}

// Searching from -1 starts at the first row. An empty result means that no row is selected, and
// callers treat it so.
std::wstring CAnalysisTypeDlg::selectedConfiguration() const {
    const int selected = m_configurations.GetNextItem(-1, ui::LVNI_SELECTED);
    return selected < 0 ? std::wstring() : m_configurations.GetItemText(selected, 0);
}

void CAnalysisTypeDlg::setRadiosEnabled(bool enabled) {
    for (int id : {kOpenSelectedId, kViewExistingId, kNewId})
        GetDlgItem(id)->EnableWindow(enabled);
}

// Checks the one radio button with this ID and clears the other two. An ID that belongs to none of
// them, such as 0, clears all three.
void CAnalysisTypeDlg::checkRadio(int id) {
    for (int radio : {kOpenSelectedId, kViewExistingId, kNewId})
        CheckDlgButton(radio, radio == id ? ui::BST_CHECKED : ui::BST_UNCHECKED);
}

void CAnalysisTypeDlg::onSelectionChanged() {
    std::wstring package;
    std::wstring type;
    const bool isType = selectedType(package, type);
    GetDlgItem(ui::IDOK)->EnableWindow(isType);
    setRadiosEnabled(isType);
    if (isType) {
        fillConfigurations(type);
        return;
    }
    checkRadio(0);
    m_configurations.DeleteAllItems();
    m_configurations.EnableWindow(true);
}

// Rebuilds the list and puts every dependent control in step with it, so it must run after each
// change of type and each deletion.
void CAnalysisTypeDlg::fillConfigurations(const std::wstring& type) {
    m_configurations.DeleteAllItems();
    std::vector<std::wstring> names;
    try {
        if (m_archive)
            m_archive->listStates(names, type);
    } catch (const ArchiveException&) {
        // Listed as far as the archive could; the dialog stays usable.
    }
    for (const std::wstring& name : names)
        m_configurations.InsertItem(m_configurations.GetItemCount(), name);
    // Selecting the first row gives "open selected" a configuration to act on at once.
    if (m_configurations.GetItemCount() > 0) {
        m_configurations.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED,
                                      ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }
    const bool any = !names.empty();
    // Without saved names only a new configuration is possible, so that button is checked and all
    // three are locked; OK then takes the focus.
    checkRadio(any ? kOpenSelectedId : kNewId);
    setRadiosEnabled(any);
    // Checking a button from code sends no click in Win32, so the click handlers cannot be relied
    // on to set this.
    m_configurations.EnableWindow(any);
    GetDlgItem(kDeleteId)->EnableWindow(any);
    if (!any)
        GetDlgItem(ui::IDOK)->SetFocus();
}

// The list matters only for an existing configuration, so choosing a new one disables it without
// losing its selection.
void CAnalysisTypeDlg::onNewClicked() {
    m_configurations.EnableWindow(IsDlgButtonChecked(kNewId) != ui::BST_CHECKED);
}

void CAnalysisTypeDlg::onExistingClicked() {
    m_configurations.EnableWindow(IsDlgButtonChecked(kOpenSelectedId) == ui::BST_CHECKED ||
                                  IsDlgButtonChecked(kViewExistingId) == ui::BST_CHECKED);
}

void CAnalysisTypeDlg::onDelete() {
    std::wstring package;
    std::wstring type;
    const std::wstring name = selectedConfiguration();
    // The Delete key also leads here, whatever the state of the delete button, so all conditions
    // are tested again. The archive must be non-null before it is dereferenced below.
    if (!m_archive || !selectedType(package, type) || name.empty())
        return;
    if (APPCORE::confirmAndDeleteConfiguration(*m_archive, name, type))
        fillConfigurations(type);
}

void CAnalysisTypeDlg::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    if (key == ui::VK_DELETE) {
        onDelete();
        return;
    }
    CDialog::OnKeyDown(key, repeat, flags);
}

// The results are written only after the type and its library are known. On failure the dialog
// stays open and the members keep their earlier values.
void CAnalysisTypeDlg::OnOK() {
    std::wstring package;
    std::wstring type;
    std::wstring library;
    if (!selectedType(package, type) || !APPCORE::readAnalysisLibrary(package, type, library)) {
        ui::AfxMessageBox(APPCORE::LoadCoreString(APPCORE::kUnableToOpenAnalysis), ui::MB_OK);
        return;
    }
    m_library = library;
    m_type = type;
    m_viewExisting = IsDlgButtonChecked(kViewExistingId) == ui::BST_CHECKED;
    const std::wstring name = selectedConfiguration();
    // The ID stays empty when a new configuration is chosen, even if a row is still selected in
    // the disabled list, and also when no row is selected.
    m_configurationId = IsDlgButtonChecked(kNewId) != ui::BST_CHECKED && !name.empty()
                            ? APPCORE::configurationId(name, type)
                            : std::wstring();
    EndDialog(ui::IDOK);
}

void CAnalysisTypeDlg::showHelp() {
    APPCORE::ShowCoreHelpTopic(kHelpTopic);
}
