/*
 * Looks up one bottle's concentration in a file the user names. OnOK checks the index, then the
 * path, then lets ImportConcentration search the file, and after a failure Refuse puts the user
 * back in the field concerned. The members a caller reads afterwards change only when the bottle
 * was found, so a cancelled dialog still holds the starting path and a concentration of 0.
 */
#include "minilxgui/dialogs/CImportConcentration.h"

#include "appcore/dialogs/CNumEdit.h"
#include "minilx/actions/ConcentrationImport.h"
#include "minilxgui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/MessageBox.h"

namespace MINI_LX {

namespace ui = platform::ui;

CImportConcentration::CImportConcentration(std::wstring path, ui::CWnd* parent)
    : CDialog(kTemplate, parent), m_path(std::move(path)) {
    onControl(kBrowse, ui::BN_CLICKED, [this] { OnBrowse(); });
}

CImportConcentration::~CImportConcentration() = default;

std::intptr_t CImportConcentration::DoModal() {
    // The scope lasts until the modal loop returns, so it also covers the message strings OnOK
    // loads while the dialog is open.
    ModuleResourceScope resources;
    return CDialog::DoModal();
}

bool CImportConcentration::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(kFile, m_path);
    m_index = std::make_unique<CNumEdit>(6, 0, 0, 1000000);
    m_index->SubclassDlgItem(kIndex, this);
    return true;
}

void CImportConcentration::OnBrowse() {
    // Browsing starts from the field's present text, which the user may have edited.
    // OFN_NOCHANGEDIR keeps the process's current directory, so relative paths elsewhere still
    // resolve as before.
    ui::CFileDialog dialog(false, L"csv", GetDlgItemText(kFile), ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR,
                           L"Data Files (*.csv)|*.csv|Data Files (*.dat)|*.dat|All Files (*.*)|*.*||", this);
    if (dialog.DoModal() == ui::IDOK)
        SetDlgItemText(kFile, dialog.GetPathName());
}

// Selects the whole text so that typing replaces it. A control that is not an edit only gets the
// focus, and a missing one is ignored.
void CImportConcentration::Refuse(int id) {
    if (ui::CWnd* control = GetDlgItem(id)) {
        control->SetFocus();
        if (auto* edit = dynamic_cast<ui::CEdit*>(control))
            edit->SetSel(0, -1);
    }
}

void CImportConcentration::OnOK() {
    const std::wstring index = GetDlgItemText(kIndex), path = GetDlgItemText(kFile);
    if (index.empty()) {
        ui::MessageBeep();
        Refuse(kIndex);
        return;
    }
    if (path.empty()) {
        ui::MessageBeep();
        Refuse(kFile);
        return;
    }
    const ConcentrationImport found = ImportConcentration(std::filesystem::path(path), index);
    const std::locale& c = std::locale::classic();
    // Both failures return before CDialog::OnOK, which is what keeps the dialog open; only Found
    // leaves the switch.
    switch (found.outcome) {
    case ConcentrationImport::Outcome::CannotOpen:
        ui::MessageBeep();
        ui::AfxMessageBox(platform::format::formatW(c, ModuleString(kStrCannotOpen), path));
        Refuse(kFile);
        return;
    case ConcentrationImport::Outcome::NoSuchBottle:
        // Also for a comma-separated file: a bottle that is not there is never taken as found.
        ui::MessageBeep();
        ui::AfxMessageBox(platform::format::formatW(c, ModuleString(kStrNoSuchBottle), index));
        Refuse(kIndex);
        return;
    case ConcentrationImport::Outcome::Found:
        break;
    }
    m_concentration = found.concentration;
    // Stores the path that was searched, so it belongs to the concentration set above.
    m_path = path;
    CDialog::OnOK();
}

std::wstring CImportConcentration::GetConcentrationText() const { return ConcentrationText(m_concentration); }

} // namespace MINI_LX
