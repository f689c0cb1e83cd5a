/*
 * Carries the archive options between the dialog's controls and its members. The cut-off starts as
 * the time of construction, goes into the picker when the dialog opens, and comes back with the
 * check box on OK, so the getters are meant for use after that.
 */
#include "dbmanager/CArchiveDlg.h"

#include "platform/ui/CButton.h"
#include "platform/ui/CDateTimeCtrl.h"

namespace ui = platform::ui;

namespace DBMANAGER {

CArchiveDlg::CArchiveDlg(ui::CWnd* parent) : CDialog(kTemplateId, parent), m_cutoff(QDateTime::currentDateTime()) {}

bool CArchiveDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (auto* picker = GetDlgItemAs<ui::CDateTimeCtrl>(kCutoffPicker)) {
        picker->SetFormat(kCutoffFormat);
        picker->SetDateTime(m_cutoff);
    }
    if (auto* box = GetDlgItemAs<ui::CButton>(kRemoveBox))
        box->SetCheck(ui::BST_UNCHECKED);
    return true;
}

void CArchiveDlg::OnOK() {
    // Both controls are read before the base OnOK ends the dialog; a control not found leaves its
    // member unchanged.
    if (auto* picker = GetDlgItemAs<ui::CDateTimeCtrl>(kCutoffPicker))
        m_cutoff = picker->GetDateTime();
    if (auto* box = GetDlgItemAs<ui::CButton>(kRemoveBox))
        m_remove = box->GetCheck() == ui::BST_CHECKED;
    CDialog::OnOK();
}

std::string cutoffText(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

} // namespace DBMANAGER
