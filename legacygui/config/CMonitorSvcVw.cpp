#include "legacygui/config/CMonitorSvcVw.h"

#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/CommandWait.h"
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

std::wstring Temperature(double value, std::uint16_t reading) {
    return platform::format::formatW(std::locale::classic(), L"%.3f (0x%.4hX)", value, reading);
}

} // namespace

std::wstring FormatBinaryByte(std::uint8_t value) {
    std::wstring digits;
    for (int bit = 7; bit >= 0; --bit)
        digits.push_back(value & (1u << bit) ? L'1' : L'0');
    return digits;
}

CMonitorSvcVw::CMonitorSvcVw(CTrayViscometer& instrument, std::wstring actionName)
    : CFormCfgVw(instrument, std::move(actionName), kTemplate, kTitle, kTimer, kMonitorHelpTopic) {
    onCommand(ui::IDOK, [this] { CloseFrame(); });
    onCommand(kFastRate, [this] { OnFastRate(); });
    onCommand(kBrowse, [this] { OnBrowse(); });
}

// Here, where ListControl is complete.
CMonitorSvcVw::~CMonitorSvcVw() = default;

bool CMonitorSvcVw::CreateView(CChildFrame* frame) {
    AskSelfTest();
    return CFormCfgVw::CreateView(frame);
}

void CMonitorSvcVw::AskSelfTest() {
    bool answered = false;
    {
        ui::CWaitCursor wait;
        CTrayViscometer& driver = Driver();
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

void CMonitorSvcVw::OnCreated() {
    m_list = std::make_unique<HVXCMN::ListControl>();
    m_list->SubclassDlgItem(kList, this);
    const QFontMetrics metrics(m_list->widget() ? m_list->widget()->font() : QFont());
    const int margin = metrics.horizontalAdvance(QStringLiteral("WWW"));
    for (int column = 0; column < 6; ++column) {
        const std::wstring heading = ModuleString(kHeadings[column]);
        const int width = metrics.horizontalAdvance(QString::fromStdWString(heading)) + (column < 5 ? margin : 0);
        m_list->InsertColumn(column, heading, ui::LVCFMT_CENTER, width);
    }
}

void CMonitorSvcVw::OnTick() {
    CTrayViscometer& driver = Driver();
    const std::wstring path = GetDlgItemText(kPath);
    std::ofstream log;
    if (IsDlgButtonChecked(kDumpToFile) && !path.empty())
        // Appended to, and made when missing; a file that cannot be opened is no log this tick.
        log.open(std::filesystem::u8path(platform::format::wideToUtf8(path)), std::ios::out | std::ios::app);

    InstrumentStatus status;
    driver.GetStatusSnapshot(status);
    if (status.interruptCount != m_lastCount) {
        const bool gap = m_lastCount != 0 && status.interruptCount != std::uint16_t(m_lastCount + 1);
        m_lastCount = status.interruptCount;
        const std::wstring texts[6]{
            platform::format::formatW(std::locale::classic(), gap ? L"*%.u" : L" %.u", unsigned(status.interruptCount)),
            Temperature(status.currentTemperature, status.currentTemperatureReading),
            Temperature(status.targetTemperature, status.targetTemperatureReading),
            driver.GetTubeStateText(status.tubeStates[0]),
            driver.GetTubeStateText(status.tubeStates[1]),
            FormatBinaryByte(status.sensorBits)};
        // Following the new rows only while the user has not scrolled back more than two pages.
        const int count = m_list->GetItemCount();
        const bool nearEnd = m_list->GetTopIndex() >= count - 1 - 2 * m_list->GetCountPerPage();
        const int row = m_list->InsertItem(count, texts[0]);
        for (int column = 1; column < 6; ++column)
            m_list->SetItemText(row, column, texts[column]);
        if (nearEnd)
            m_list->EnsureVisible(row, false);
        if (log.is_open()) {
            std::string line;
            for (int column = 0; column < 6; ++column)
                line += (column ? "\t" : "") + platform::format::wideToUtf8(texts[column]);
            log << line << '\n'; // a failed write is no concern of the monitor
        }
    }

    CheckDlgButton(kCalibrated, (status.calibrationFlags & kCalibratedBit) != 0);
    CheckDlgButton(kLeftTrained, (status.calibrationFlags & kLeftUntrainedBit) == 0);
    CheckDlgButton(kRightTrained, (status.calibrationFlags & kRightUntrainedBit) == 0);
    const std::uint16_t selfTest = driver.GetLastReading();
    for (int bit = 0; bit < 9; ++bit)
        CheckDlgButton(kSelfTest[bit], (selfTest >> bit) & 1);
}

void CMonitorSvcVw::OnFastRate() {
    Driver().SetFastPolling(IsDlgButtonChecked(kFastRate));
    RestartTimer();
}

void CMonitorSvcVw::OnBrowse() {
    ui::CFileDialog dialog(true, L"txt", {}, ui::OFN_HIDEREADONLY, L"Text Document (*.txt)|*.txt||",
                           this);
    if (dialog.DoModal() == ui::IDOK)
        SetDlgItemText(kPath, dialog.GetPathName());
}

void CMonitorSvcVw::OnDestroy() {
    Driver().SetFastPolling(false);
    CFormCfgVw::OnDestroy();
}

} // namespace LX_41
