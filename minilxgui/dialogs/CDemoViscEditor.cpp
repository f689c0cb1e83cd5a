/*
 * Loads two times from the action's parameters into numeric edits and, on OK, writes them back
 * once both fields have passed.
 */
#include "minilxgui/dialogs/CDemoViscEditor.h"

#include "appcore/dialogs/CNumEdit.h"
#include "minilx/actions/CDemoViscAtn.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/MessageBox.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace MINI_LX {

namespace ui = platform::ui;

CDemoViscEditor::CDemoViscEditor(CDemoViscAtn& action, ui::CWnd* parent) : CDialog(kTemplate, parent), m_action(action) {}

// Defined here because destroying the unique_ptr members needs the complete CNumEdit, which the
// header only declares.
CDemoViscEditor::~CDemoViscEditor() = default;

bool CDemoViscEditor::OnInitDialog() {
    CDialog::OnInitDialog();
    m_pull = std::make_unique<CNumEdit>(3, 0, 0, kMaxSeconds);
    m_pull->SubclassDlgItem(kPullTime, this);
    m_drop = std::make_unique<CNumEdit>(3, 0, 0, kMaxSeconds);
    m_drop->SubclassDlgItem(kDropTime, this);
    SetDlgItemText(kPullTime, std::to_wstring(m_action.Param<int>(L"PullTime")->value));
    SetDlgItemText(kDropTime, std::to_wstring(m_action.Param<int>(L"DropTime")->value));
    return true;
}

void CDemoViscEditor::OnOK() {
    int seconds[2]{};
    const int ids[2]{kPullTime, kDropTime};
    // Both fields are read before either is stored, so an empty drop time leaves the action's pull
    // time unchanged as well.
    for (int i = 0; i < 2; ++i) {
        const std::wstring text = GetDlgItemText(ids[i]);
        if (text.empty()) {
            ui::MessageBeep();
            if (auto* edit = dynamic_cast<ui::CEdit*>(GetDlgItem(ids[i]))) {
                edit->SetFocus();
                edit->SetSel(0, -1);
            }
            return;
        }
        // A number out of range is clamped, not refused: "250" is stored as 200. Text that does
        // not start with a number gives 0.
        seconds[i] = int(std::clamp(std::wcstol(text.c_str(), nullptr, 10), 0L, long(kMaxSeconds)));
    }
    m_action.Param<int>(L"PullTime")->value = seconds[0];
    m_action.Param<int>(L"DropTime")->value = seconds[1];
    CDialog::OnOK();
}

} // namespace MINI_LX
