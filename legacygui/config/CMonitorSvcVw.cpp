/*
 * Polls the driver's status on a timer and lists it as rows of text, optionally appending each new
 * row to a file. The MonitorForm given to the constructor decides which controls and columns
 * exist, and OnCreated and OnTick must both follow it in the same column order. The timer period
 * comes from the driver's poll interval, so a change of rate needs the timer restarted. Diagnostic
 * and self-test boxes are refreshed on each tick, even when no row is added.
 */
#include "legacygui/config/CMonitorSvcVw.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/CommandWait.h"
#include "legacy/protocol/LegacyTexts.h"
#include "legacy/record/InstrumentStatus.h"
#include "legacygui/ModuleResources.h"
#include "platform/system/Format.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ListControl.h"

#include <QFontMetrics>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr const wchar_t* kMonitorHelpTopic = L"tlx4x.chm::/tlx4x/Monitor.htm";
// Status byte 14: the bath's temperature calibration, and per tube a sensor still untrained.
constexpr std::uint8_t kCalibratedBit = 0x80, kLeftUntrainedBit = 0x01, kRightUntrainedBit = 0x02;

} // namespace

std::wstring MonitorTemperature(double value, std::uint16_t reading) {
    return platform::format::formatW(std::locale::classic(), L"%.3f (0x%.4hX)", value, reading);
}

// Highest bit first and always eight digits: 0x05 gives "00000101".
std::wstring FormatBinaryByte(std::uint8_t value) {
    std::wstring digits;
    for (int bit = 7; bit >= 0; --bit)
        digits.push_back(value & (1u << bit) ? L'1' : L'0');
    return digits;
}

CMonitorSvcVw::CMonitorSvcVw(CTrayViscometer& instrument, std::wstring actionName, MonitorForm form)
    : CFormCfgVw(instrument, std::move(actionName), kTemplate, kTitle, form.timer, kMonitorHelpTopic), m_form(form) {
    onCommand(ui::IDOK, [this] { CloseFrame(); });
    onCommand(kFastRate, [this] { OnFastRate(); });
    // A browse id of zero means the form has no such button, so no handler is connected.
    if (m_form.browse)
        onCommand(m_form.browse, [this] { OnBrowse(); });
}

// Here, where ListControl is complete.
CMonitorSvcVw::~CMonitorSvcVw() = default;

bool CMonitorSvcVw::CreateView(CChildFrame* frame) {
    // Asked before the form is made; a missing answer only shows a message, and the view opens all
    // the same.
    if (m_form.selfTestQuery)
        AskSelfTest();
    return CFormCfgVw::CreateView(frame);
}

// Blocks the GUI thread for up to the driver's command timeout. Success needs the query to be
// accepted, an answer in time and the exact text "TR"; anything else leads to the message.
void CMonitorSvcVw::AskSelfTest() {
    bool answered = false;
    {
        ui::CWaitCursor wait;
        CTrayViscometer& driver = Driver();
        // Declared before the query, which gets its address, and kept in scope until the wait is
        // over. The block also ends the wait cursor before the message box appears.
        CommandWait reply(driver);
        if (driver.QueryReading(&reply))
            answered = reply.wait(std::chrono::milliseconds(driver.GetCommandTimeout())) ==
                           CommandWait::Outcome::answered &&
                       reply.answer() == L"TR";
    }
    if (answered)
        return;
    ui::MessageBeep(ui::MB_ICONHAND);
    ui::AfxMessageBox(ModuleString(kStrNoSelfTest), ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

unsigned CMonitorSvcVw::TickMs() const { return unsigned(Driver().GetPollInterval()); }

bool CMonitorSvcVw::OnCreated() {
    m_list = std::make_unique<HVXCMN::ListControl>();
    m_list->SubclassDlgItem(kList, this);
    const QFontMetrics metrics(m_list->widget() ? m_list->widget()->font() : QFont());
    const int margin = metrics.horizontalAdvance(QStringLiteral("WWW"));
    // The order of headings is the order of texts in OnTick: count, bath, tubes, sensor. An
    // optional column has to be added or left out in both places.
    std::vector<std::wstring> headings;
    if (m_form.counted)
        headings.push_back(ModuleString(kCountHeading));
    for (const std::wstring& heading : BathHeadings())
        headings.push_back(heading);
    for (unsigned id : kTubeHeadings)
        if (id != kTubeHeadings[2] || m_form.sensorColumn)
            headings.push_back(ModuleString(id));
    for (int column = 0; column < int(headings.size()); ++column) {
        const bool last = column + 1 == int(headings.size());
        // Each column is as wide as its heading plus three letters W, except the last, which gets
        // no margin.
        const int width = metrics.horizontalAdvance(QString::fromStdWString(headings[std::size_t(column)])) + (last ? 0 : margin);
        m_list->InsertColumn(column, headings[std::size_t(column)], ui::LVCFMT_CENTER, width);
    }
    return true;
}

std::vector<std::wstring> CMonitorSvcVw::BathHeadings() const { return {ModuleString(801), ModuleString(803)}; }

// Must return as many texts as BathHeadings has headings, in the same order, or the tube columns
// shift.
std::vector<std::wstring> CMonitorSvcVw::BathTexts(const InstrumentStatus& status) const {
    return {MonitorTemperature(status.currentTemperature, status.currentTemperatureReading),
            MonitorTemperature(status.targetTemperature, status.targetTemperatureReading)};
}

// The tube bits mean untrained, so their boxes show the inverse: 0x81 checks calibrated and right
// trained and leaves left trained unchecked.
void CMonitorSvcVw::ShowDiagnostics(std::uint8_t bits) {
    CheckDlgButton(kCalibrated, (bits & kCalibratedBit) != 0);
    CheckDlgButton(kLeftTrained, (bits & kLeftUntrainedBit) == 0);
    CheckDlgButton(kRightTrained, (bits & kRightUntrainedBit) == 0);
}

void CMonitorSvcVw::OnTick() {
    CTrayViscometer& driver = Driver();
    // The path and the check box are read at each tick, so a change applies from the next one. The
    // file is closed again when the tick ends.
    const std::wstring path = GetDlgItemText(m_form.path);
    std::ofstream log;
    if (IsDlgButtonChecked(m_form.dumpToFile) && !path.empty())
        // Appended to, and made when missing; a file that cannot be opened is no log this tick.
        log.open(std::filesystem::u8path(platform::format::wideToUtf8(path)), std::ios::out | std::ios::app);

    InstrumentStatus status;
    driver.GetStatusSnapshot(status);
    // A counted form adds a row only when the count has moved, so one status is not listed twice;
    // other forms add a row at each tick.
    if (!m_form.counted || status.interruptCount != m_lastCount) {
        std::vector<std::wstring> texts;
        if (m_form.counted) {
            // A star marks skipped counts: 41 followed by 43 shows "*43". The 16-bit cast lets
            // 65535 followed by 0 pass as consecutive, and a last count of 0 is never taken as a
            // gap.
            const bool gap = m_lastCount != 0 && status.interruptCount != std::uint16_t(m_lastCount + 1);
            m_lastCount = status.interruptCount;
            texts.push_back(platform::format::formatW(std::locale::classic(), gap ? L"*%.u" : L" %.u",
                                                      unsigned(status.interruptCount)));
        }
        for (std::wstring& text : BathTexts(status))
            texts.push_back(std::move(text));
        texts.push_back(ShownTubeStateText(driver.GetTubeStateText(status.tubeStates[0])));
        texts.push_back(ShownTubeStateText(driver.GetTubeStateText(status.tubeStates[1])));
        if (m_form.sensorColumn)
            texts.push_back(FormatBinaryByte(status.sensorBits));
        const int columns = int(texts.size());
        // Following the new rows only while the user has not scrolled back more than two pages.
        const int count = m_list->GetItemCount();
        // Measured before the insertion. With 100 rows and 10 per page, the list follows while the
        // top row is 79 or later; an empty list follows too.
        const bool nearEnd = m_list->GetTopIndex() >= count - 1 - 2 * m_list->GetCountPerPage();
        const int row = m_list->InsertItem(count, texts[0]);
        for (int column = 1; column < columns; ++column)
            m_list->SetItemText(row, column, texts[std::size_t(column)]);
        if (nearEnd)
            m_list->EnsureVisible(row, false);
        // Writes the row just listed as one UTF-8 line with tabs between columns, so the log has
        // no line for a tick without a new row.
        if (log.is_open()) {
            std::string line;
            for (int column = 0; column < columns; ++column)
                line += (column ? "\t" : "") + platform::format::wideToUtf8(texts[std::size_t(column)]);
            log << line << '\n'; // a failed write is no concern of the monitor
        }
    }

    ShowDiagnostics(status.calibrationFlags);
    const std::uint16_t selfTest = driver.GetLastReading();
    // Bit n drives box n for the low nine bits: 0x101 checks the first and the last box.
    for (int bit = 0; bit < 9; ++bit)
        CheckDlgButton(kSelfTest[bit], (selfTest >> bit) & 1);
}

void CMonitorSvcVw::OnFastRate() {
    // The driver must take the new rate first, because RestartTimer reads the period through
    // TickMs.
    Driver().SetFastPolling(IsDlgButtonChecked(kFastRate));
    RestartTimer();
}

void CMonitorSvcVw::OnBrowse() {
    ui::CFileDialog dialog(true, L"txt", {}, ui::OFN_HIDEREADONLY, L"Text Document (*.txt)|*.txt||",
                           this);
    // Only fills in the path, and a cancelled dialog leaves it as it was; OnTick opens the file.
    if (dialog.DoModal() == ui::IDOK)
        SetDlgItemText(m_form.path, dialog.GetPathName());
}

void CMonitorSvcVw::OnDestroy() {
    // The fast rate is set in the driver, not in the view, so it is switched off here however the
    // window was closed.
    Driver().SetFastPolling(false);
    CFormCfgVw::OnDestroy();
}

} // namespace LX_41
