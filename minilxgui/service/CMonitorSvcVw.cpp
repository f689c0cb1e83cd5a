/*
 * Shows the instrument's status reports as they come in. OnCreated asks for a self-test reading
 * through a reply relay and sets up the list and the lamps. From then on each tick collects the
 * replies, watches for a missing answer, takes a status snapshot, adds a list row if its counter
 * is new, and refreshes the lamps and boxes. AppendRow can also write the row to a file. The relay
 * is dropped in OnDestroy before the base closes the view.
 */
#include "minilxgui/service/CMonitorSvcVw.h"
#include "minilxgui/views/StatusDisplay.h"

#include "legacygui/config/CMonitorSvcVw.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilx/record/ViscometerData.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/service/CForceTempDlg.h"
#include "minilxgui/service/LampColours.h"
#include "minilxgui/service/ReplyRelay.h"
#include "platform/system/Format.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/MessageBox.h"
#include "uictrls/HVXLED.h"
#include "viscocommon/ListControl.h"

#include <QFontMetrics>
#include <QWidget>

#include <filesystem>
#include <fstream>

namespace MINI_LX {

namespace ui = platform::ui;

namespace {

constexpr ui::UINT kSelfTestReply = 38423;
constexpr unsigned kHeadings[] = {800, 801, 803, 805, 807};
constexpr unsigned kStrFileFilter = 34005;
// Rows of the lamps: covered, opened, shorted, learned, enabled; lit green or red, grey when clear.
constexpr ui::COLORREF kLampColours[5] = {kGreen, kRed, kRed, kGreen, kGreen};

} // namespace

CMonitorSvcVw::CMonitorSvcVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, 138, 612, 34, 0, L"miniLX.chm::/html/Diagnostics.htm") {
    onControl(kBrowse, ui::BN_CLICKED, [this] { OnBrowseLogFile(); });
    onControl(kForceTemperature, ui::BN_CLICKED, [this] {
        ModuleResourceScope resources;
        CForceTempDlg dialog(Viscometer(), this);
        dialog.DoModal();
    });
    onCommand(ui::IDOK, [this] { CloseFrame(); });
    onMessage(kSelfTestReply, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        TakeSelfTestReplies();
        return 0;
    });
}

CMonitorSvcVw::~CMonitorSvcVw() = default;

// A lastCounter of 0 means no earlier row, so nothing is starred. After 7, a report 8 gets a space
// and 10 gets a star. The sum is made in int, so 65535 + 1 is 65536 and a counter back at 0 or 1
// is starred.
std::array<std::wstring, 5> CMonitorSvcVw::RowTexts(const InstrumentStatus& status, std::uint16_t lastCounter) {
    // A report the instrument skipped (or a counter that wrapped) is starred.
    const bool gap = lastCounter != 0 && int(status.counter) != int(lastCounter) + 1;
    std::array<std::wstring, 5> texts;
    texts[0] = std::wstring(gap ? L"*" : L" ") + (status.counter ? std::to_wstring(status.counter) : L"");
    texts[1] = LX_41::MonitorTemperature(status.bathTemperature, status.bathReading);
    texts[2] = LX_41::MonitorTemperature(status.targetTemperature, status.targetReading);
    // Without the determination count its placeholder goes ("Using Bulb 1 - (%d)"), and no more.
    texts[3] = TubeStateDisplayText(status.tubeState);
    texts[4] = LX_41::FormatBinaryByte(status.covered);
    return texts;
}

bool CMonitorSvcVw::OnCreated() {
    // The relay has to exist before the query, which is given it as the receiver. Answers are
    // collected on the kSelfTestReply message and also on each tick.
    m_replies = std::make_unique<ReplyRelay>(Viscometer(), GetSafeHwnd(), kSelfTestReply);
    Viscometer().QueryReading(m_replies.get());
    m_selfTestPending = true;

    m_list = std::make_unique<HVXCMN::ListControl>();
    m_list->SubclassDlgItem(kList, this);
    const QFontMetrics metrics(m_list->widget() ? m_list->widget()->font() : QFont());
    for (int column = 0; column < 5; ++column) {
        const std::wstring heading = ModuleString(kHeadings[column]);
        int width = metrics.horizontalAdvance(QString::fromStdWString(heading)) + 12;
        if (column == 3)
            width += metrics.horizontalAdvance(QStringLiteral("WWW"));
        m_list->InsertColumn(column, heading, ui::LVCFMT_CENTER, width);
    }
    for (int kind = 0; kind < 5; ++kind)
        for (int sensor = 0; sensor < 3; ++sensor) {
            // Index and control id run alike, three sensors to a kind: kind 1, sensor 2 is lamp 5
            // and id kFirstLed + 5.
            auto& led = m_leds[std::size_t(3 * kind + sensor)];
            led = std::make_unique<HVXCMN::HVXLED>();
            led->SubclassDlgItem(kFirstLed + 3 * kind + sensor, this);
            led->setColor(kLampColours[kind], kGrey);
        }
    ShowControl(kForceTemperature, Viscometer().IsLowTemperature());
    return true;
}

void CMonitorSvcVw::OnDestroy() {
    m_replies.reset(); // no answer reaches the view from now on
    CServiceView::OnDestroy();
}

void CMonitorSvcVw::TakeSelfTestReplies() {
    if (!m_replies)
        return;
    for (const std::wstring& reply : m_replies->Take())
        if (reply == L"TR")
            m_selfTestPending = false;
}

void CMonitorSvcVw::OnTick() {
    TakeSelfTestReplies();
    // Counting ticks takes one tick as one poll interval: with an interval of 500 and a timeout of
    // 2000, the fourth tick makes 2000 and still waits, and the fifth, at 2500, reports.
    if (m_selfTestPending && ++m_pendingTicks * unsigned(Viscometer().GetPollInterval()) >
                                 unsigned(Viscometer().GetCommandTimeout())) {
        // Cleared before the message box, whose modal loop can let further ticks in; they would
        // otherwise report the same silence again.
        m_selfTestPending = false;
        ui::MessageBeep(ui::MB_ICONHAND);
        ModuleResourceScope resources;
        ui::AfxMessageBox(ModuleString(kStrNoSelfTest), ui::MB_OK | ui::MB_ICONSTOP);
    }

    InstrumentStatus status;
    Viscometer().GetStatusSnapshot(status);
    if (status.counter != m_lastCounter)
        AppendRow(status);

    const std::uint16_t reading = Viscometer().GetLastReading();
    for (std::size_t bit = 0; bit < kSelfTestBoxes.size(); ++bit)
        CheckDlgButton(kSelfTestBoxes[bit], reading >> bit & 1);
    // The order matches the rows of kLampColours. In each byte bits 0 to 2 stand for sensors 0 to
    // 2, so covered = 5 lights the first and third lamps of its row.
    const std::uint8_t bytes[5] = {status.covered, status.open, status.shorted, status.learned, status.enabled};
    for (int kind = 0; kind < 5; ++kind)
        for (int sensor = 0; sensor < 3; ++sensor)
            m_leds[std::size_t(3 * kind + sensor)]->setLED(bytes[kind] >> sensor & 1);
    const double offset =
        Viscometer().GetTemperatureOffset(Viscometer().TemperatureToOffsetIndex(status.targetTemperature));
    CheckDlgButton(kCalibrated, offset != ViscometerData::kNoOffset);
    CheckDlgButton(kTrained, (status.learned & 7) == 7);
}

void CMonitorSvcVw::AppendRow(const InstrumentStatus& status) {
    // The texts are made before m_lastCounter moves on; with the two steps swapped, rows would be
    // starred without a gap.
    const auto texts = RowTexts(status, m_lastCounter);
    m_lastCounter = status.counter;
    // Measured before the insert. The list follows new rows only while its end is at most two
    // pages below the top row: with 10 rows a page and 100 rows, top row 80 follows and 79 stays
    // put.
    const bool nearEnd = m_list->GetTopIndex() + 2 * m_list->GetCountPerPage() >= m_list->GetItemCount();
    const int row = m_list->InsertItem(m_list->GetItemCount(), texts[0]);
    for (int column = 1; column < 5; ++column)
        m_list->SetItemText(row, column, texts[std::size_t(column)]);
    if (nearEnd)
        m_list->EnsureVisible(row, false);

    const std::wstring path = GetDlgItemText(kPath);
    if (!IsDlgButtonChecked(kDump) || path.empty())
        return;
    // Opened and closed for each row, so the file can be read while the monitor runs; a file that
    // cannot be opened loses this row only.
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::app);
    if (!file)
        return;
    for (std::size_t column = 0; column < texts.size(); ++column) {
        const QByteArray bytes = QString::fromStdWString(texts[column]).toUtf8();
        file.write(bytes.constData(), bytes.size());
        file << (column + 1 < texts.size() ? "\t" : "\r\n");
    }
}

void CMonitorSvcVw::OnBrowseLogFile() {
    ModuleResourceScope resources;
    // Only the path is filled in here; the file itself is first opened by AppendRow when a row is
    // dumped.
    ui::CFileDialog dialog(true, L"txt", {}, ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR, ModuleString(kStrFileFilter),
                           this);
    if (dialog.DoModal() == ui::IDOK)
        SetDlgItemText(kPath, dialog.GetPathName());
}

} // namespace MINI_LX
