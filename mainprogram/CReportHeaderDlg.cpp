/*
 * Loads the stored report title into an edit field and writes it back on OK together with its line
 * count. OnInitDialog clears the field's modified flag after filling it, and OnOK relies on that
 * flag to tell whether the user changed anything. Each of the two opens the registry key for
 * itself and closes it again.
 */
#include "mainprogram/CReportHeaderDlg.h"

#include "mainprogram/HelpTopic.h"
#include "mainprogram/ResourceHandles.h"
#include "platform/ui/CEdit.h"
#include "viscocommon/RegistryKey.h"

#include <cstdint>
#include <vector>

namespace reg = platform::registry;
namespace ui = platform::ui;

namespace {

const std::vector<std::wstring> kHeaderPath{L"SOFTWARE", L"HalvexInstrument", L"ORVANTA", L"2.0", L"Report Header"};

} // namespace

CReportHeaderDlg::CReportHeaderDlg(ui::CWnd* parent) : CDialog(kTemplate, parent) {
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        ShowHelpTopic(L"Report_title.htm");
        return 1;
    });
}

bool CReportHeaderDlg::OnInitDialog() {
    PushResourceHandle();
    CDialog::OnInitDialog();
    m_text = GetDlgItemAs<ui::CEdit>(kTextId);
    if (m_text) {
        m_text->LimitText(kMaxTextLength);
        RegistryKey key;
        if (key.OpenPath(reg::kLocalMachine, kHeaderPath, false, reg::kKeyAllAccess) == reg::kSuccess) {
            // A longer text than the dialog takes is not read at all: the field stays empty.
            std::wstring text;
            if (key.QueryString(kTextValue, text, kMaxTextLength) == reg::kSuccess)
                m_text->SetWindowText(text);
            key.Close();
        }
        m_text->SetModify(false);
    }
    PopResourceHandle();
    return true;
}

void CReportHeaderDlg::OnOK() {
    if (m_text && m_text->GetModify()) {
        std::wstring text = m_text->GetWindowText();
        int lines = m_text->GetLineCount();
        // Empty lines at the end would only push the report down.
        while (text.size() > 1 && text.back() == L'\n') {
            // A line break is two characters, so both go at once and the count drops by one:
            // "A\r\n\r\n" with 3 lines ends as "A" with 1. The size test in the loop keeps the
            // subtraction from wrapping below zero.
            text.resize(text.size() - 2);
            --lines;
        }
        RegistryKey key;
        if (key.OpenPath(reg::kLocalMachine, kHeaderPath, true, reg::kKeyAllAccess) == reg::kSuccess) {
            key.SetString(kTextValue, text, std::uint32_t(text.size()));
            // An edit field counts one line even when it is empty, hence the explicit 0.
            key.SetDWORD(kLinesValue, text.empty() ? 0 : std::uint32_t(lines));
            key.Close();
        }
    }
    CDialog::OnOK();
}
