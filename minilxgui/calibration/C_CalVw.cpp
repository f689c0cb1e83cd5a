#include "minilxgui/calibration/C_CalVw.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/dialogs/CNumEdit.h"
#include "kincoregui/controls/HVXListCtrl.h"
#include "kincoregui/print/CalibrationDataFile.h"
#include "kincoregui/print/KVPrintDialog.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/calibration/CalibrationList.h"
#include "legacygui/calibration/CalibrationRecord.h"
#include "minilx/driver/C_Viscometer.h"
#include "minilxgui/ModuleResources.h"
#include "minilxgui/config/CConfigView.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWaitCursor.h"
#include "viscocommon/ArchiveException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace MINI_LX {

namespace ui = platform::ui;
namespace fmt = platform::format;
using LX_41::CalibrationLineTexts;

namespace {

constexpr ui::UINT_PTR kTimer = 17;
constexpr const wchar_t* kHelpTopic = L"miniLX.chm::/html/Calibration.htm";
constexpr unsigned kFirstColumnHeading = 820;
constexpr unsigned kPrintHeadings[] = {820, 821, 827, 828, 829, 830, 831};
// A sample counts for the tube's bath temperature within this many degrees.
constexpr double kTemperatureWindow = 0.051;
constexpr int kBulbs = 2;

// The edits hold the user's decimal point; text that is no number counts as 0.
double EditNumber(const std::wstring& text) {
    double value = 0;
    return platform::numbers::fromUserText(text, value) ? value : 0.0;
}

std::wstring UserFixed5(double value) { return platform::numbers::toUserText(L"%.5f", value); }

} // namespace

C_CalVw::C_CalVw(C_Viscometer& instrument, const std::wstring& actionName)
    : CServiceView(instrument, actionName, kTemplate, kTitle, kTimer, 1000, kHelpTopic) {
    onControl(kCalculate, ui::BN_CLICKED, [this] { CalculateConstants(); });
    onControl(kUpdate, ui::BN_CLICKED, [this] { UpdateBulb(); });
    onControl(kToggle, ui::BN_CLICKED, [this] { ToggleCalibrationData(); });
    onControl(kPrint, ui::BN_CLICKED, [this] { Print(); });
    onControl(kC, ui::EN_KILLFOCUS, [this] { RecalculateColumns(); });
    onControl(kE, ui::EN_KILLFOCUS, [this] { RecalculateColumns(); });
    for (int spin : {kBulbSpin, kDaysSpin})
        onNotify(spin, ui::UDN_DELTAPOS, [this](ui::NMHDR&, ui::LRESULT& result) {
            // Handled once the up-down has taken its new position.
            PostMessage(kRefreshMessage);
            result = 0;
        });
    onMessage(kRefreshMessage, [this](ui::WPARAM, ui::LPARAM) {
        RefreshSamples();
        return ui::LRESULT(0);
    });
    onCommand(ui::IDOK, [this] { OnOK(); });
    onCommand(ui::IDCANCEL, [this] { CloseFrame(); });
}

C_CalVw::~C_CalVw() = default;

bool C_CalVw::OnCreated() {
    auto spin = [this](int id, int buddy, int upper) {
        auto control = std::make_unique<ui::CSpinButtonCtrl>();
        control->SubclassDlgItem(id, this);
        control->SetBuddy(GetDlgItem(buddy));
        control->SetRange(1, upper);
        control->SetPos(1);
        return control;
    };
    m_daysSpin = spin(kDaysSpin, kDays, 366);
    m_bulbSpin = spin(kBulbSpin, kBulb, kBulbs);
    m_cEdit = std::make_unique<CNumEdit>(3, 5, -1000.0, 1000.0);
    m_cEdit->SubclassDlgItem(kC, this);
    m_eEdit = std::make_unique<CNumEdit>(4, 5, -10000.0, 10000.0);
    m_eEdit->SubclassDlgItem(kE, this);
    CheckDlgButton(kLimitE, 1);
    m_list = std::make_unique<KV_COMMONGUI::HVXListCtrl>();
    m_list->SubclassDlgItem(kList, this);
    std::array<std::wstring, LX_41::kCalibrationColumns> headings;
    for (int column = 0; column < LX_41::kCalibrationColumns; ++column)
        headings[std::size_t(column)] = ModuleString(kFirstColumnHeading + unsigned(column));
    LX_41::SetUpCalibrationList(*m_list, headings);
    RefreshSamples();
    return true;
}

int C_CalVw::BulbIndex() const { return m_bulbSpin ? std::clamp(m_bulbSpin->GetPos(), 1, kBulbs) - 1 : 0; }

void C_CalVw::OnTick() {
    UpdateCaption();
    if (!m_bulbSpin)
        return;
    int lower = 0, upper = 0;
    m_bulbSpin->GetRange(lower, upper);
    if (upper != kBulbs) {
        m_bulbSpin->SetRange(1, kBulbs);
        if (m_bulbSpin->GetPos() > kBulbs) {
            m_bulbSpin->SetPos(1);
            RefreshSamples();
        }
    }
    const bool allowed = LevelReached();
    EnableControl(kUpdate, allowed && !m_showingRecord);
    ShowSecurityNote(!allowed);
}

void C_CalVw::ShowConstants(double c, double e) {
    SetDlgItemText(kC, UserFixed5(c));
    SetDlgItemText(kE, UserFixed5(e));
}

platform::database::BoundQuery C_CalVw::GetSql() {
    std::wstring serial;
    double bath = 0;
    {
        ViscometerData& data = Viscometer().Data();
        std::lock_guard lock(data);
        std::lock_guard tube(data.tube);
        serial = data.tube.serialNumber;
        bath = data.tube.targetTemperature;
    }
    // Samples of the last n days: stored times are "YYYY-MM-DD HH:MM:SS", so the text after
    // midnight of the limit day compares as the time does.
    const boost::gregorian::date limit =
        boost::posix_time::second_clock::local_time().date() - boost::gregorian::days(m_daysSpin->GetPos());
    char day[32];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d 00:00:00", int(limit.year()), int(limit.month()), int(limit.day()));
    platform::database::BoundQuery query;
    query.sql = "SELECT * FROM SAMPLES WHERE ([Known Viscosity] > 0) AND ([Valid] <> 0) AND ([Tray] = ?) "
                "AND ([Bulb] = ?) AND ([Average Temperature] > ?) AND ([Average Temperature] < ?) "
                "AND ([Timestamp] > ?);";
    query.values = {serial, std::int64_t(BulbIndex() + 1), bath - kTemperatureWindow, bath + kTemperatureWindow,
                    std::string(day)};
    return query;
}

bool C_CalVw::QuerySamples(ArrayOfSamples& out) {
    out.RemoveAll();
    try {
        if (SampleArchive* archive = GetSampleArchive())
            archive->retrieveSamples(&out, this);
        return true;
    } catch (const ArchiveException& error) {
        out.RemoveAll();
        Viscometer().Services().reportError(error.getInfo());
        return false;
    }
}

void C_CalVw::RefreshSamples() {
    bool celsius = true;
    {
        ViscometerData& data = Viscometer().Data();
        std::lock_guard lock(data);
        std::lock_guard tube(data.tube);
        m_c = data.tube.c[std::size_t(BulbIndex())];
        m_e = data.tube.e[std::size_t(BulbIndex())];
        celsius = data.tube.celsius;
    }
    ShowConstants(m_c, m_e);
    m_list->DeleteAllItems();
    QuerySamples(m_samples);
    for (int j = 0; j < m_samples.GetSize(); ++j) {
        const Sample& sample = *m_samples[j];
        m_list->InsertItem(j, LX_41::SampleDateText(sample));
        m_list->SetItemText(j, 1, sample.description);
        m_list->SetItemText(j, 2, LX_41::FormatViscosity(sample.knownViscosity));
        m_list->SetItemText(j, 3, fmt::formatW(std::locale::classic(), L"%.2f s", sample.averageDatum));
        m_list->SetItemText(j, 4, LX_41::FormatTemperature(sample.averageTemperature, celsius));
    }
    RecalculateColumns();
    LX_41::WidenCalibrationColumns(*m_list);
}

void C_CalVw::RecalculateColumns() {
    if (m_showingRecord)
        return;
    const double c = EditNumber(GetDlgItemText(kC));
    const double e = EditNumber(GetDlgItemText(kE));
    for (int i = 0; i < m_samples.GetSize() && i < m_list->GetItemCount(); ++i) {
        const Sample& sample = *m_samples[i];
        const double v = LX_41::CalculatedViscosity(c, e, sample.averageDatum);
        m_list->SetItemText(i, 5, LX_41::FormatViscosity(v));
        // The list truncates to three decimals; the record keeps two, rounded.
        const double d = std::trunc(LX_41::PercentDifference(v, sample.knownViscosity) * 1000.0) / 1000.0;
        m_list->SetItemText(i, 6, fmt::formatW(std::locale::classic(), L"%.3f %%", d));
    }
    m_list->Invalidate();
}

void C_CalVw::CalculateConstants() {
    std::vector<LX_41::CalibrationPoint> points;
    for (int i = m_list->GetNextItem(-1, ui::LVNI_SELECTED); i >= 0 && i < m_samples.GetSize();
         i = m_list->GetNextItem(i, ui::LVNI_SELECTED))
        points.push_back({m_samples[i]->averageDatum, m_samples[i]->knownViscosity});
    const auto constants = LX_41::FitBulbConstants(points, BulbIndex() + 1, IsDlgButtonChecked(kLimitE) != 0);
    if (!constants)
        return;
    ShowConstants(constants->C, constants->E);
    RecalculateColumns();
}

void C_CalVw::ApplyConstants() {
    m_c = EditNumber(GetDlgItemText(kC));
    m_e = EditNumber(GetDlgItemText(kE));
    {
        ViscometerData& data = Viscometer().Data();
        std::lock_guard lock(data);
        std::lock_guard tube(data.tube);
        data.tube.c[std::size_t(BulbIndex())] = m_c;
        data.tube.e[std::size_t(BulbIndex())] = m_e;
    }
    ShowConstants(m_c, m_e);
    StoreMiniLXSettings(Viscometer(), true);
}

std::wstring C_CalVw::RecordName() {
    ViscometerData& data = Viscometer().Data();
    std::lock_guard lock(data);
    std::lock_guard tube(data.tube);
    return LX_41::CalibrationRecordName(L"MINILX", data.portName, data.address, data.tube.serialNumber,
                                        data.tube.targetTemperature);
}

bool C_CalVw::LoadRecord(const std::wstring& name, std::wstring& text, bool reportMissing) {
    text.clear();
    AnalysisArchive* archive = GetAnalysisArchive();
    if (!archive)
        return false;
    try {
        archive->loadState(name, LX_41::kCalibrationRecordType, text);
        return true;
    } catch (const ArchiveException& error) {
        // A read that fails for another reason than a missing record must not pass for an empty
        // record: the update would then drop the other bulb's lines.
        bool missing = false;
        try {
            std::vector<std::wstring> names;
            archive->listStates(names, kRecordSuffix);
            const std::wstring stem = name.substr(0, name.size() - std::wcslen(kRecordSuffix) - 1);
            missing = std::find(names.begin(), names.end(), stem) == names.end();
        } catch (const ArchiveException&) {
        }
        text.clear();
        if (!missing || reportMissing)
            Viscometer().Services().reportError(error.getInfo());
        return missing && !reportMissing;
    }
}

void C_CalVw::UpdateBulb() {
    ApplyConstants();
    ui::CWaitCursor wait;
    const int bulbIndex = BulbIndex();
    LX_41::CalibrationHeader header;
    header.fastRun = true; // two bulbs: the third pair is written as 0 and 1
    bool celsius = true;
    {
        ViscometerData& data = Viscometer().Data();
        std::lock_guard lock(data);
        std::lock_guard tube(data.tube);
        for (std::size_t bulb = 0; bulb < kBulbs; ++bulb) {
            header.c[bulb] = data.tube.c[bulb];
            header.e[bulb] = data.tube.e[bulb];
        }
        celsius = data.tube.celsius;
        header.temperature =
            LX_41::FormatTemperature(std::round(data.tube.targetTemperature * 1e5) / 1e5, celsius);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header.updated = KV_COMMONGUI::FormatUserTime(local, L"%x %X");
    header.user = Viscometer().Services().userName();

    ArrayOfSamples samples;
    if (!QuerySamples(samples))
        return;
    std::vector<CalibrationLineTexts> lines;
    for (int i = m_list->GetNextItem(-1, ui::LVNI_SELECTED); i >= 0; i = m_list->GetNextItem(i, ui::LVNI_SELECTED))
        if (i < samples.GetSize())
            lines.push_back(LX_41::MakeCalibrationLine(*samples[i], header.c[std::size_t(bulbIndex)],
                                                       header.e[std::size_t(bulbIndex)], celsius));
    const std::wstring name = RecordName();
    std::wstring old;
    if (!LoadRecord(name, old, false))
        return; // reported; the stored record stays as it is
    try {
        if (AnalysisArchive* archive = GetAnalysisArchive())
            archive->storeState(name, LX_41::kCalibrationRecordType,
                                LX_41::MergeCalibrationRecord(header, old, 0, bulbIndex, lines));
    } catch (const ArchiveException& error) {
        Viscometer().Services().reportError(error.getInfo());
    }
}

void C_CalVw::ToggleCalibrationData() {
    const bool toRecord = !m_showingRecord;
    for (int id : {kBulbSpin, kDaysSpin, kC, kE, kCalculate})
        EnableControl(id, !toRecord);
    if (!toRecord) {
        m_showingRecord = false;
        SetDlgItemText(kToggle, ModuleString(kStrShowData));
        EnableControl(kUpdate, LevelReached());
        PostMessage(kRefreshMessage);
        return;
    }
    m_showingRecord = true;
    SetDlgItemText(kToggle, ModuleString(kStrShowSamples));
    EnableControl(kUpdate, false);
    m_list->DeleteAllItems();
    std::wstring record;
    LoadRecord(RecordName(), record, true);
    const std::vector<CalibrationLineTexts> lines = LX_41::RecordLinesOf(record, 0, BulbIndex());
    int row = 0;
    for (const CalibrationLineTexts& line : lines) {
        m_list->InsertItem(row, line.date);
        const std::wstring* cells[] = {&line.sample,      &line.known,      &line.flowTime,
                                       &line.temperature, &line.calculated, &line.difference};
        for (int column = 1; column < 7; ++column)
            m_list->SetItemText(row, column, *cells[column - 1]);
        ++row;
    }
    if (row > 0) {
        LX_41::WidenCalibrationColumns(*m_list);
        if (const auto constants = LX_41::RecordConstants(record, BulbIndex())) {
            SetDlgItemText(kC, constants->first);
            SetDlgItemText(kE, constants->second);
        }
    } else {
        LX_41::ShowNotCalibrated(*m_list, ModuleString(kStrNotCalibrated));
    }
}

void C_CalVw::Print() {
    // Rows: every row of the stored record, or the selected samples.
    std::vector<int> rows;
    if (m_showingRecord) {
        for (int i = 0; i < m_list->GetItemCount(); ++i)
            rows.push_back(i);
    } else {
        for (int i = m_list->GetNextItem(-1, ui::LVNI_SELECTED); i >= 0; i = m_list->GetNextItem(i, ui::LVNI_SELECTED))
            rows.push_back(i);
    }
    KV_COMMONGUI::KVPrintDialog dialog;
    if (dialog.DoModal() != ui::IDOK)
        return;
    std::unique_ptr<ui::CDC> dc = dialog.CreatePrinterDC();
    if (!dc)
        return;
    ui::CFont normal, bold;
    normal.CreateFont(20, 0, 0, 0, ui::FW_NORMAL, false, false, false, 0, 7, 0, 0, 0, L"Arial");
    bold.CreateFont(20, 0, 0, 0, ui::FW_BOLD, false, false, false, 0, 7, 0, 0, 0, L"Arial");
    auto text = [&](const std::wstring& value, int left, int top, int right, int bottom) {
        ui::CRect rect(left, top, right, bottom);
        dc->DrawText(value, &rect, ui::DT_LEFT | ui::DT_BOTTOM | ui::DT_SINGLELINE);
    };
    // Drops the unit the list shows after the number.
    auto cut = [](const std::wstring& value, const std::wstring& unit) {
        return value.size() >= unit.size() && value.compare(value.size() - unit.size(), unit.size(), unit) == 0
                   ? value.substr(0, value.size() - unit.size())
                   : value;
    };
    constexpr int kLeft[] = {0, 100, 275, 375, 475, 575, 675, 775};
    auto headings = [&](int top) {
        dc->SelectObject(&bold);
        for (int column = 0; column < 7; ++column)
            text(ModuleString(kPrintHeadings[column]), kLeft[column], top, kLeft[column + 1], top - 20);
        dc->SelectObject(&normal);
    };
    dc->StartDoc(L"Test Page");
    const int saved = dc->SaveDC();
    dc->StartPage();
    dc->SetMapMode(ui::MM_LOENGLISH);
    // The page's printable height in hundredths of an inch, less a bottom margin.
    const int dpi = std::max(1, dc->GetDeviceCaps(ui::LOGPIXELSY));
    const int bottom = -std::max(400, dc->GetDeviceCaps(ui::VERTRES) * 100 / dpi - 50);
    dc->SelectObject(&bold);
    const std::wstring header[3][2] = {{L"Bulb", std::to_wstring(BulbIndex() + 1)},
                                       {L"C constant", fmt::formatW(std::locale::classic(), L"%9.5f", m_c)},
                                       {L"E Constant", fmt::formatW(std::locale::classic(), L"%9.5f", m_e)}};
    for (int line = 0; line < 3; ++line) {
        const int top = -50 - 20 * line;
        text(header[line][0], 50, top, 200, top - 20);
        text(header[line][1], 250, top, 350, top - 20);
    }
    headings(-210);
    int y = -250;
    // Rows that do not fit go on further pages, each under the column headings again.
    for (int row : rows) {
        if (y - 20 < bottom) {
            dc->EndPage();
            dc->StartPage();
            dc->SetMapMode(ui::MM_LOENGLISH);
            headings(-50);
            y = -90;
        }
        const std::wstring cells[7] = {
            m_list->GetItemText(row, 0),
            fmt::formatW(std::locale::classic(), L"%-21.21s", m_list->GetItemText(row, 1)),
            cut(m_list->GetItemText(row, 2), L" cSt"),
            cut(m_list->GetItemText(row, 3), L" s"),
            cut(m_list->GetItemText(row, 4), m_list->GetItemText(row, 4).ends_with(L"F") ? L" \u00B0F" : L" \u00B0C"),
            cut(m_list->GetItemText(row, 5), L" cSt"),
            m_list->GetItemText(row, 6)};
        for (int column = 0; column < 7; ++column)
            text(cells[column], kLeft[column], y, kLeft[column + 1], y - 20);
        y -= 20;
    }
    dc->EndPage();
    dc->RestoreDC(saved);
    dc->EndDoc();
}

void C_CalVw::OnOK() {
    StopTimer();
    StoreMiniLXSettings(Viscometer(), true);
    CloseFrame();
}

} // namespace MINI_LX
