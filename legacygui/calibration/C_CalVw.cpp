#include "legacygui/calibration/C_CalVw.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/dialogs/CNumEdit.h"
#include "kincoregui/controls/HVXListCtrl.h"
#include "kincoregui/print/CalibrationDataFile.h"
#include "kincoregui/print/KVPrintDialog.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacy/driver/IViscometerServices.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/calibration/CalibrationList.h"
#include "legacygui/calibration/CalibrationRecord.h"
#include "legacygui/config/CConfigView.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWaitCursor.h"
#include "viscocommon/ArchiveException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdio>

namespace LX_41 {

namespace ui = platform::ui;
namespace fmt = platform::format;

namespace {

constexpr ui::UINT_PTR kTimer = 17;
constexpr const wchar_t* kHelpTopic = L"tlx4x.chm::/tlx4x/Calibrating_the_TLX.htm";
constexpr unsigned kNotCalibrated = 531, kShowData = 532, kShowSamples = 533, kStoreFailed = 832;
constexpr unsigned kFirstColumnHeading = 820;
constexpr unsigned kPrintHeadings[] = {820, 821, 827, 828, 829, 830, 831};
// A standard counts for the tube's temperature within this many degrees.
constexpr double kTemperatureWindow = 0.051;

// The edits hold the user's decimal point; text that is no number counts as 0.
double EditNumber(const std::wstring& text) {
    double value = 0;
    return platform::numbers::fromUserText(text, value) ? value : 0.0;
}

std::wstring UserFixed5(double value) { return platform::numbers::toUserText(L"%.5f", value); }

} // namespace

C_CalVw::C_CalVw(CTrayViscometer& instrument, std::wstring actionName)
    : CFormCfgVw(instrument, std::move(actionName), kTemplate, kTitle, kTimer, kHelpTopic) {
    onControl(kCalculate, ui::BN_CLICKED, [this] { CalculateConstants(); });
    onControl(kUpdate, ui::BN_CLICKED, [this] { UpdateBulb(); });
    onControl(kToggle, ui::BN_CLICKED, [this] { ToggleCalibrationData(); });
    onControl(kPrint, ui::BN_CLICKED, [this] { PrintTestPage(); });
    onControl(kC, ui::EN_KILLFOCUS, [this] { RecalculateColumns(); });
    onControl(kE, ui::EN_KILLFOCUS, [this] { RecalculateColumns(); });
    for (int spin : {kTubeSpin, kBulbSpin, kDaysSpin})
        onNotify(spin, ui::UDN_DELTAPOS, [this](ui::NMHDR&, ui::LRESULT& result) {
            // Handled once the up-down has taken its new position.
            PostMessage(kRefreshMessage);
            result = 0;
        });
    onMessage(kRefreshMessage, [this](ui::WPARAM, ui::LPARAM) {
        RefreshCalibrationData();
        return ui::LRESULT(0);
    });
    onCommand(ui::IDOK, [this] { OnOK(); });
}

C_CalVw::~C_CalVw() = default;

void C_CalVw::OnCreated() {
    ModuleResourceScope resources;
    auto spin = [this](int id, int buddy, int upper) {
        auto control = std::make_unique<ui::CSpinButtonCtrl>();
        control->SubclassDlgItem(id, this);
        control->SetBuddy(GetDlgItem(buddy));
        control->SetRange(1, upper);
        control->SetPos(1);
        return control;
    };
    m_tubeSpin = spin(kTubeSpin, kTube, 8);
    m_bulbSpin = spin(kBulbSpin, kBulb, 3);
    m_daysSpin = spin(kDaysSpin, kDays, 366);
    m_cEdit = std::make_unique<CNumEdit>(3, 5, -1000.0, 1000.0);
    m_cEdit->SubclassDlgItem(kC, this);
    m_eEdit = std::make_unique<CNumEdit>(4, 5, -10000.0, 10000.0);
    m_eEdit->SubclassDlgItem(kE, this);
    CheckDlgButton(kLimitE, 1);
    m_list = std::make_unique<KV_COMMONGUI::HVXListCtrl>();
    m_list->SubclassDlgItem(kList, this);
    std::array<std::wstring, kCalibrationColumns> headings;
    for (int column = 0; column < kCalibrationColumns; ++column)
        headings[std::size_t(column)] = ModuleString(kFirstColumnHeading + unsigned(column));
    SetUpCalibrationList(*m_list, headings);
    m_showingRecord = false;
    RefreshCalibrationData();
}

int C_CalVw::TubeIndex() const { return m_tubeSpin ? m_tubeSpin->GetPos() - 1 : 0; }
int C_CalVw::BulbIndex() const { return m_bulbSpin ? m_bulbSpin->GetPos() - 1 : 0; }

void C_CalVw::OnTick() {
    UpdateCaption();
    bool reset = false;
    {
        ViscometerData& data = Driver().Data();
        std::lock_guard lock(data);
        int lower = 0, upper = 0;
        m_tubeSpin->GetRange(lower, upper);
        const int tubes = int(data.tubes.size());
        if (upper != tubes) {
            m_tubeSpin->SetRange(1, tubes);
            if (m_tubeSpin->GetPos() > tubes) {
                m_tubeSpin->SetPos(1);
                reset = true;
            }
        }
        const int bulbs = data.tubes[std::size_t(TubeIndex())].fastRun ? 2 : 3;
        m_bulbSpin->GetRange(lower, upper);
        if (upper != bulbs) {
            m_bulbSpin->SetRange(1, bulbs);
            if (m_bulbSpin->GetPos() > bulbs) {
                m_bulbSpin->SetPos(1);
                reset = true;
            }
        }
    }
    const bool allowed = LevelReached();
    EnableControl(kUpdate, allowed && !m_showingRecord);
    ShowSecurityNote(!allowed);
    if (reset)
        RefreshCalibrationData();
}

void C_CalVw::ShowConstants(double c, double e) {
    SetDlgItemText(kC, UserFixed5(c));
    SetDlgItemText(kE, UserFixed5(e));
}

platform::database::BoundQuery C_CalVw::GetSql() {
    std::wstring serial;
    double target = 0;
    {
        ViscometerData& data = Driver().Data();
        std::lock_guard lock(data);
        const ViscometerSettings& tube = data.tubes[std::size_t(TubeIndex())];
        serial = tube.name;
        target = tube.targetTemperature;
    }
    // Standards of the last n days: stored times are "YYYY-MM-DD HH:MM:SS", so the text after
    // midnight of the limit day compares as the time does.
    const boost::gregorian::date limit =
        boost::posix_time::second_clock::local_time().date() - boost::gregorian::days(m_daysSpin->GetPos());
    char day[32];
    std::snprintf(day, sizeof day, "%04d-%02d-%02d 00:00:00", int(limit.year()), int(limit.month()), int(limit.day()));
    platform::database::BoundQuery query;
    query.sql = "SELECT * FROM SAMPLES WHERE ([Known Viscosity] > 0) AND ([Valid] <> 0) AND ([Tray] = ?) "
                "AND ([Bulb] = ?) AND ([Average Temperature] > ?) AND ([Average Temperature] < ?) "
                "AND ([Timestamp] > ?);";
    query.values = {serial, std::int64_t(BulbIndex() + 1), target - kTemperatureWindow, target + kTemperatureWindow,
                    std::string(day)};
    return query;
}

bool C_CalVw::QueryStandards(ArrayOfSamples& out) {
    out.RemoveAll();
    try {
        if (SampleArchive* archive = GetSampleArchive())
            return archive->retrieveSamples(&out, this) != 0;
    } catch (const ArchiveException&) {
        out.RemoveAll();
    }
    return false;
}

void C_CalVw::RefreshCalibrationData() {
    std::wstring serial;
    bool celsius = true;
    {
        ViscometerData& data = Driver().Data();
        std::lock_guard lock(data);
        const ViscometerSettings& tube = data.tubes[std::size_t(TubeIndex())];
        m_c = tube.c[std::size_t(BulbIndex())];
        m_e = tube.e[std::size_t(BulbIndex())];
        serial = tube.name;
        celsius = tube.celsius != 0;
    }
    SetDlgItemText(kSerial, serial);
    ShowConstants(m_c, m_e);
    m_list->DeleteAllItems();
    QueryStandards(m_samples);
    for (int j = 0; j < m_samples.GetSize(); ++j) {
        const Sample& sample = *m_samples[j];
        m_list->InsertItem(j, SampleDateText(sample));
        m_list->SetItemText(j, 1, sample.description);
        m_list->SetItemText(j, 2, FormatViscosity(sample.knownViscosity));
        m_list->SetItemText(j, 3, fmt::formatW(std::locale::classic(), L"%.2f s", sample.averageDatum));
        m_list->SetItemText(j, 4, FormatTemperature(sample.averageTemperature, celsius));
    }
    RecalculateColumns();
    WidenCalibrationColumns(*m_list);
}

void C_CalVw::RecalculateColumns() {
    if (m_showingRecord)
        return;
    const double c = EditNumber(GetDlgItemText(kC));
    const double e = EditNumber(GetDlgItemText(kE));
    for (int i = 0; i < m_samples.GetSize() && i < m_list->GetItemCount(); ++i) {
        const Sample& sample = *m_samples[i];
        const double v = CalculatedViscosity(c, e, sample.averageDatum);
        m_list->SetItemText(i, 5, FormatViscosity(v));
        // The list truncates to three decimals; the record keeps two, rounded.
        const double d = std::trunc(PercentDifference(v, sample.knownViscosity) * 1000.0) / 1000.0;
        m_list->SetItemText(i, 6, fmt::formatW(std::locale::classic(), L"%.3f %%", d));
    }
    m_list->Invalidate();
}

void C_CalVw::CalculateConstants() {
    std::vector<CalibrationPoint> points;
    for (int i = m_list->GetNextItem(-1, ui::LVNI_SELECTED); i >= 0 && i < m_samples.GetSize();
         i = m_list->GetNextItem(i, ui::LVNI_SELECTED))
        points.push_back({m_samples[i]->averageDatum, m_samples[i]->knownViscosity});
    const auto constants = FitBulbConstants(points, BulbIndex() + 1, IsDlgButtonChecked(kLimitE) != 0);
    if (!constants)
        return;
    ShowConstants(constants->C, constants->E);
    RecalculateColumns();
}

void C_CalVw::ApplyConstants() {
    m_c = EditNumber(GetDlgItemText(kC));
    m_e = EditNumber(GetDlgItemText(kE));
    {
        ViscometerData& data = Driver().Data();
        std::lock_guard lock(data);
        ViscometerSettings& tube = data.tubes[std::size_t(TubeIndex())];
        tube.c[std::size_t(BulbIndex())] = m_c;
        tube.e[std::size_t(BulbIndex())] = m_e;
    }
    ShowConstants(m_c, m_e);
    StoreInstrumentSettings(Driver());
}

std::wstring C_CalVw::LoadCalibrationRecord(std::wstring& name) {
    {
        ViscometerData& data = Driver().Data();
        std::lock_guard lock(data);
        const ViscometerSettings& tube = data.tubes[std::size_t(TubeIndex())];
        name = CalibrationRecordName(Driver().Profile().model, data.portName, data.address, tube.name,
                                     tube.targetTemperature);
    }
    std::wstring text;
    AnalysisArchive* archive = GetAnalysisArchive();
    if (archive)
        archive->loadState(name, kCalibrationRecordType, text);
    return text;
}

void C_CalVw::UpdateBulb() {
    ui::CWaitCursor wait;
    ApplyConstants();
    const int tubeIndex = TubeIndex();
    const int bulbIndex = BulbIndex();
    CalibrationHeader header;
    bool celsius = true;
    {
        ViscometerData& data = Driver().Data();
        std::lock_guard lock(data);
        const ViscometerSettings& tube = data.tubes[std::size_t(tubeIndex)];
        header.c = tube.c;
        header.e = tube.e;
        header.fastRun = tube.fastRun == 1;
        celsius = tube.celsius != 0;
        header.temperature = FormatTemperature(tube.targetTemperature, celsius);
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header.updated = KV_COMMONGUI::FormatUserTime(local, L"%x %X");
    header.user = Driver().Services().userName();

    ArrayOfSamples standards;
    if (!QueryStandards(standards))
        return;
    std::vector<CalibrationLineTexts> lines;
    for (int i = m_list->GetNextItem(-1, ui::LVNI_SELECTED); i >= 0; i = m_list->GetNextItem(i, ui::LVNI_SELECTED))
        if (i < standards.GetSize())
            lines.push_back(MakeCalibrationLine(*standards[i], header.c[std::size_t(bulbIndex)],
                                                header.e[std::size_t(bulbIndex)], celsius));
    std::wstring name;
    std::wstring old;
    try {
        old = LoadCalibrationRecord(name);
    } catch (const ArchiveException&) {
        old.clear(); // no record yet
    }
    try {
        if (AnalysisArchive* archive = GetAnalysisArchive())
            archive->storeState(name, kCalibrationRecordType,
                                MergeCalibrationRecord(header, old, tubeIndex, bulbIndex, lines));
    } catch (const ArchiveException&) {
        // A calibration the user believes kept must not vanish unnoticed.
        ReportToMonitor(Driver(), ModuleString(kStoreFailed));
    }
}

void C_CalVw::ToggleCalibrationData() {
    const bool toRecord = !m_showingRecord;
    for (int id : {kTubeSpin, kBulbSpin, kDaysSpin, kC, kE, kCalculate})
        EnableControl(id, !toRecord);
    if (!toRecord) {
        m_showingRecord = false;
        SetDlgItemText(kToggle, ModuleString(kShowData));
        EnableControl(kUpdate, LevelReached());
        PostMessage(kRefreshMessage);
        return;
    }
    m_showingRecord = true;
    SetDlgItemText(kToggle, ModuleString(kShowSamples));
    EnableControl(kUpdate, false);
    m_list->DeleteAllItems();
    ShowConstants(m_c, m_e);
    std::wstring name;
    std::wstring record;
    try {
        record = LoadCalibrationRecord(name);
    } catch (const ArchiveException& error) {
        Driver().Services().reportError(error.getInfo());
    }
    const std::vector<CalibrationLineTexts> lines = RecordLinesOf(record, TubeIndex(), BulbIndex());
    int row = 0;
    for (const CalibrationLineTexts& line : lines) {
        m_list->InsertItem(row, line.date);
        const std::wstring* cells[] = {&line.sample, &line.known, &line.flowTime, &line.temperature,
                                       &line.calculated, &line.difference};
        for (int column = 1; column < 7; ++column)
            m_list->SetItemText(row, column, *cells[column - 1]);
        ++row;
    }
    if (row > 0) {
        WidenCalibrationColumns(*m_list);
        if (const auto constants = RecordConstants(record, BulbIndex())) {
            SetDlgItemText(kC, constants->first);
            SetDlgItemText(kE, constants->second);
        }
    } else {
        ShowNotCalibrated(*m_list, ModuleString(kNotCalibrated));
    }
}

void C_CalVw::PrintTestPage() {
    // Rows: the selected ones, or every row of the stored record.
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
    // Drops a unit the list shows after the number.
    auto cut = [](const std::wstring& value, std::size_t n) {
        return value.size() > n ? value.substr(0, value.size() - n) : std::wstring();
    };
    dc->StartDoc(L"Test Page");
    const int saved = dc->SaveDC();
    dc->StartPage();
    dc->SetMapMode(ui::MM_LOENGLISH);
    const std::wstring header[5][2] = {{L"Tube", std::to_wstring(TubeIndex() + 1)},
                                       {L"Bulb", std::to_wstring(BulbIndex() + 1)},
                                       {L"Serial Num", GetDlgItemText(kSerial)},
                                       {L"C constant", fmt::formatW(std::locale::classic(), L"%9.5f", m_c)},
                                       {L"E Constant", fmt::formatW(std::locale::classic(), L"%9.5f", m_e)}};
    for (int line = 0; line < 5; ++line) {
        const int top = -50 - 20 * line;
        text(header[line][0], 50, top, 200, top - 40);
        text(header[line][1], 250, top, 350, top - 40);
    }
    constexpr int kLeft[] = {0, 100, 275, 375, 475, 575, 675, 775};
    dc->SelectObject(&bold);
    for (int column = 0; column < 7; ++column)
        text(ModuleString(kPrintHeadings[column]), kLeft[column], -250, kLeft[column + 1], -290);
    dc->SelectObject(&normal);
    int y = -290;
    for (int row : rows) {
        const std::wstring cells[7] = {m_list->GetItemText(row, 0),
                                       fmt::formatW(std::locale::classic(), L"%-21.21s", m_list->GetItemText(row, 1)),
                                       cut(m_list->GetItemText(row, 2), 4), cut(m_list->GetItemText(row, 3), 2),
                                       cut(m_list->GetItemText(row, 4), 3), cut(m_list->GetItemText(row, 5), 4),
                                       m_list->GetItemText(row, 6)};
        for (int column = 0; column < 7; ++column)
            text(cells[column], kLeft[column], y, kLeft[column + 1], y - 20);
        y -= 20;
    }
    dc->EndPage();
    dc->RestoreDC(saved);
    dc->EndDoc();
    // A printer driver may leave floating-point exceptions unmasked or flags raised.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(FE_DFL_ENV);
}

void C_CalVw::OnOK() {
    StopTimer();
    StoreInstrumentSettings(Driver());
    CloseFrame();
}

} // namespace LX_41
