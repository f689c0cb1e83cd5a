/*
 * Shows the action's rinse count in a numeric edit and hands the clamped entry back through
 * SetRinses on OK.
 */
#include "minilxgui/dialogs/CRinseActionEditor.h"

#include "appcore/dialogs/CNumEdit.h"
#include "minilx/actions/CRinseAction.h"
#include "minilxgui/ModuleResources.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace MINI_LX {

namespace ui = platform::ui;

CRinseActionEditor::CRinseActionEditor(CRinseAction& action, ui::CWnd* parent)
    : CDialog(kTemplate, parent), m_action(action) {}

CRinseActionEditor::~CRinseActionEditor() = default;

bool CRinseActionEditor::Edit(CRinseAction& action) {
    // Declared before the temporary dialog, so the module's resources stay in effect until that
    // dialog has been destroyed.
    ModuleResourceScope resources;
    return CRinseActionEditor(action).DoModal() == ui::IDOK;
}

bool CRinseActionEditor::OnInitDialog() {
    CDialog::OnInitDialog();
    m_rinses = std::make_unique<CNumEdit>(2, 0, 0, kMaxRinses);
    m_rinses->SubclassDlgItem(kRinses, this);
    SetDlgItemText(kRinses, std::to_wstring(m_action.Rinses()));
    return true;
}

void CRinseActionEditor::OnOK() {
    const std::wstring text = GetDlgItemText(kRinses);
    // Caught here because wcstol would turn an empty text into 0, which is a valid count.
    if (text.empty()) {
        ui::MessageBeep();
        if (auto* edit = GetDlgItemAs<ui::CEdit>(kRinses)) {
            edit->SetFocus();
            edit->SetSel(0, -1);
        }
        return;
    }
    // A two-digit entry above the limit is lowered to it: "35" is stored as 20.
    m_action.SetRinses(int(std::clamp(std::wcstol(text.c_str(), nullptr, 10), 0L, long(kMaxRinses))));
    CDialog::OnOK();
}

} // namespace MINI_LX
