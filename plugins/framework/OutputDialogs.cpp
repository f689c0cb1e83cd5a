/*
 * Runs the modal dialogs that collect a field's format, a delay, a character code and a port's
 * header or footer text. Each DoModal keeps the framework's resources current until its dialog has
 * closed. OnOK leaves the results in members before the base class ends the dialog, so a caller
 * reads them only after IDOK. The header and footer dialog opens the delay and character code
 * dialogs itself and inserts the tokens they build.
 */
#include "plugins/framework/OutputDialogs.h"

#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/OutputRecord.h"

#include "platform/system/Format.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <locale>

namespace ui = platform::ui;

namespace {

// Inserts at the edit's caret (a selection stays), leaving the caret after the inserted text.
void insertAtCaret(ui::CDialog& dialog, int editId, const std::wstring& inserted) {
    auto* edit = dialog.GetDlgItemAs<ui::CEdit>(editId);
    dialog.GotoDlgCtrl(edit);
    int start = 0, end = 0;
    edit->GetSel(start, end);
    std::wstring text = edit->GetWindowText();
    // The clamp keeps the position inside the text, since insert throws beyond its end. With "AB"
    // selected in "xAB" the start is 1, so inserting the two characters "\r" gives "x\rAB" and
    // puts the caret at 3.
    start = std::clamp(start, 0, int(text.size()));
    text.insert(std::size_t(start), inserted);
    edit->SetWindowText(text);
    edit->SetSel(start + int(inserted.size()), start + int(inserted.size()));
}

} // namespace

// --- Format ---

COutputDataFormatDlg::COutputDataFormatDlg(std::wstring field, int lowestWidth, int highestWidth, int lowestPrecision,
                                           int highestPrecision, bool significant, bool offerIterations)
    : CDialog(kTemplateId), significantFigures(significant), m_field(std::move(field)), m_lowestWidth(lowestWidth),
      m_highestWidth(highestWidth), m_lowestPrecision(lowestPrecision), m_highestPrecision(highestPrecision),
      m_offerIterations(offerIterations) {
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return ShowFrameworkHelp(kFormatHelp); });
}

// The scope object must outlive the base call: the template id belongs to the framework's module,
// not to the plug-in's.
std::intptr_t COutputDataFormatDlg::DoModal() {
    ui::ResourceModuleScope resources(FrameworkModule());
    return CDialog::DoModal();
}

bool COutputDataFormatDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(GetWindowText() + L"( " + m_field + L" )");
    // The caption names the field, which may be long: the dialog is as wide as its title needs.
    if (QWidget* window = widget()) {
        const int buttons = 3 * window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        // Measured from the window's title, so this has to follow the SetWindowText above that
        // adds the field name.
        const int needed = QFontMetrics(QApplication::font()).horizontalAdvance(window->windowTitle()) + buttons;
        if (window->width() < needed)
            window->setFixedWidth(needed); // the template fixes the dialog's size
    }
    auto* widthSpin = GetDlgItemAs<ui::CSpinButtonCtrl>(1012);
    widthSpin->SetBuddy(GetDlgItem(1011));
    widthSpin->SetRange(m_lowestWidth, m_highestWidth);
    widthSpin->SetPos(m_lowestWidth);
    auto* precisionSpin = GetDlgItemAs<ui::CSpinButtonCtrl>(1014);
    precisionSpin->SetBuddy(GetDlgItem(1029));
    // A negative lowest precision marks a field that has none: its controls are disabled and OnOK
    // stores 0.
    if (m_lowestPrecision < 0) {
        for (int id : {1014, 1029, 1030, 1015})
            GetDlgItem(id)->EnableWindow(false);
    } else {
        precisionSpin->SetRange(m_lowestPrecision, m_highestPrecision);
        // A precision set before the dialog opens is the starting value, brought into the range: 9
        // with a range of 0 to 6 shows 6. The width starts at its lowest value instead.
        precisionSpin->SetPos(std::clamp(precision, m_lowestPrecision, m_highestPrecision));
        // The two buttons' ids run backwards: a range from one to the other would check neither.
        CheckDlgButton(1015, significantFigures ? 1 : 0);
        CheckDlgButton(1030, significantFigures ? 0 : 1);
    }
    auto* iterationSpin = GetDlgItemAs<ui::CSpinButtonCtrl>(1016);
    iterationSpin->SetBuddy(GetDlgItem(1033));
    iterationSpin->SetRange(1, 20);
    iterationSpin->SetPos(7);
    // The iteration controls are set up even when hidden; OnOK reads them only when they are
    // offered, so otherwise iterations keeps its value.
    for (int id : {1032, 1033, 1016})
        GetDlgItem(id)->ShowWindow(m_offerIterations ? ui::SW_SHOW : ui::SW_HIDE);
    return true;
}

void COutputDataFormatDlg::OnOK() {
    width = GetDlgItemAs<ui::CSpinButtonCtrl>(1012)->GetPos();
    significantFigures = IsDlgButtonChecked(1015) != 0;
    precision = m_lowestPrecision < 0 ? 0 : GetDlgItemAs<ui::CSpinButtonCtrl>(1014)->GetPos();
    if (m_offerIterations)
        iterations = GetDlgItemAs<ui::CSpinButtonCtrl>(1016)->GetPos();
    CDialog::OnOK();
}

// --- Delay ---

CDelayConfigDlg::CDelayConfigDlg(std::wstring tokenFormat) : CDialog(kTemplateId), m_tokenFormat(std::move(tokenFormat)) {
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return ShowFrameworkHelp(kDelayHelp); });
}

std::intptr_t CDelayConfigDlg::DoModal() {
    ui::ResourceModuleScope resources(FrameworkModule());
    return CDialog::DoModal();
}

bool CDelayConfigDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Starts with milliseconds, the unit OnOK falls back to when neither seconds (1034) nor
    // minutes (1035) is checked.
    CheckRadioButton(1033, 1035, 1033);
    return true;
}

void CDelayConfigDlg::OnOK() {
    bool read = false;
    const long long time = GetDlgItemInt(1032, &read, false);
    // The product is formed in long long so that a large entry cannot wrap round and pass the
    // limit below: 100000 minutes are 6000000000 ms, more than 32 bits hold.
    const long long unit = IsDlgButtonChecked(1035) ? 60000 : IsDlgButtonChecked(1034) ? 1000 : 1;
    // A pause longer than the sender waits out would be dropped from the record: refused here.
    if (!read || time * unit > kMaxOutputPause.count()) {
        ui::MessageBeep();
        GotoDlgCtrl(GetDlgItem(1032));
        // Returning without the base call keeps the dialog open, with the focus on the number to
        // correct.
        return;
    }
    // The token carries milliseconds whatever unit was chosen: 5 seconds with the format "[DELAY,
    // %d]" gives "[DELAY, 5000]". The classic locale keeps digit grouping out of the number.
    token = platform::format::formatW(std::locale::classic(), m_tokenFormat, int(time * unit));
    CDialog::OnOK();
}

// --- Raw byte ---

CRawByteOutput::CRawByteOutput() : CDialog(kTemplateId) {
    onMessage(ui::WM_COMMANDHELP,
              [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return ShowFrameworkHelp(kPortOutputHelp); });
}

std::intptr_t CRawByteOutput::DoModal() {
    ui::ResourceModuleScope resources(FrameworkModule());
    return CDialog::DoModal();
}

void CRawByteOutput::OnOK() {
    const std::wstring code = GetDlgItemText(1028);
    bool read = false;
    // The field is read twice: the number serves only for the range check, while the text goes
    // into the token as typed, so "065" gives "[ASCII,065]". 0 and 256 are refused and the dialog
    // stays open; an empty field skips the check.
    const unsigned value = GetDlgItemInt(1028, &read, false);
    if (!code.empty() && (!read || value < 1 || value > 255)) {
        ui::MessageBeep();
        return;
    }
    token = L"[ASCII," + code + L"]";
    CDialog::OnOK();
}

// --- Header and footer ---

COutputFooterHeaderDlg::COutputFooterHeaderDlg(std::wstring portName, std::wstring prompt, std::wstring initial,
                                               bool editable, std::wstring delayFormat)
    : CDialog(kTemplateId), text(std::move(initial)), m_portName(std::move(portName)), m_prompt(std::move(prompt)),
      m_editable(editable), m_delayFormat(std::move(delayFormat)) {
    onMessage(ui::WM_COMMANDHELP,
              [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return ShowFrameworkHelp(kHeaderFooterHelp); });
    // Inserts two characters, a backslash and a letter, not the control character itself; the same
    // holds for the next button.
    onControl(1008, ui::BN_CLICKED, [this] { insert(L"\\r"); });
    onControl(1009, ui::BN_CLICKED, [this] { insert(L"\\n"); });
    onControl(1011, ui::BN_CLICKED, [this] {
        CRawByteOutput code;
        if (code.DoModal() == ui::IDOK)
            insert(code.token);
    });
    // The delay dialog gets this dialog's token format, so a delay inserted here has the form the
    // caller asked for. Cancelling it leaves the text as it was.
    onControl(1010, ui::BN_CLICKED, [this] {
        CDelayConfigDlg delay(m_delayFormat);
        if (delay.DoModal() == ui::IDOK)
            insert(delay.token);
    });
}

std::intptr_t COutputFooterHeaderDlg::DoModal() {
    ui::ResourceModuleScope resources(FrameworkModule());
    return CDialog::DoModal();
}

bool COutputFooterHeaderDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_portName);
    SetDlgItemText(1006, m_prompt);
    // The member text is both input and result: it holds the initial text until OnOK replaces it,
    // so cancelling leaves it unchanged.
    SetDlgItemText(1004, text);
    // Without editing, the text field and the four insert buttons are disabled together, since the
    // buttons change the text from code.
    for (int id : {1004, 1008, 1009, 1010, 1011})
        GetDlgItem(id)->EnableWindow(m_editable);
    return true;
}

void COutputFooterHeaderDlg::insert(const std::wstring& inserted) {
    insertAtCaret(*this, 1004, inserted);
}

void COutputFooterHeaderDlg::OnOK() {
    text = GetDlgItemText(1004);
    CDialog::OnOK();
}
