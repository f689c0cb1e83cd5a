/*
 * Loads the comment parameter's text into an edit box, limited to the length the parameter states,
 * and writes it back only on OK.
 */
#include "kincoregui/samples/SampleCommentDlg.h"

#include "kincoregui/samples/TrayUiResources.h"

#include "framework/IConfigParameter.h"
#include "platform/system/Format.h"
#include "platform/ui/CEdit.h"

#include <cwchar>
#include <locale>

namespace ui = platform::ui;

namespace KV_COMMONGUI {

namespace {
constexpr unsigned kLabelString = 34100;
}

SampleCommentDlg::SampleCommentDlg(std::shared_ptr<ORVANTA_CMN::IConfigParameter> comment, ui::CWnd* parent)
    : CDialog(kTemplateId, parent), m_comment(std::move(comment)) {}

std::intptr_t SampleCommentDlg::DoModal() {
    TrayUiScope resources;
    return CDialog::DoModal();
}

bool SampleCommentDlg::OnInitDialog() {
    int limit = -1;
    const auto& values = m_comment->acceptableValues();
    if (!values.empty() && !values.front().empty()) {
        wchar_t* end = nullptr;
        const long read = std::wcstol(values.front().c_str(), &end, 10);
        // The first acceptable value counts as a length only if the whole text is a number: "80"
        // gives 80, while "80 chars" leaves -1.
        if (end && *end == L'\0')
            limit = static_cast<int>(read);
    }
    TrayUiScope resources;
    CDialog::OnInitDialog();
    SetDlgItemText(kLabelId, platform::format::formatW(std::locale::classic(), trayUiString(kLabelString), limit));
    if (auto* edit = GetDlgItemAs<ui::CEdit>(kEditId)) {
        edit->LimitText(limit > 0 ? limit : 0);
        edit->SetWindowText(m_comment->toString(L""));
        edit->SetSel(0, -1);
        edit->SetFocus();
    }
    // False tells the dialog framework that the focus was set here and must not be moved to the
    // default control.
    return false;
}

void SampleCommentDlg::OnOK() {
    m_comment->setValue(GetDlgItemText(kEditId), false);
    EndDialog(ui::IDOK);
}

} // namespace KV_COMMONGUI
