/*
 * Runs the calibration of one bulb: it lists measured standards, fits C and E to the selected
 * ones, stores the constants and merges the result into the tube's record. The list shows either
 * standards or the stored record, and m_showingRecord tells which. While standards are shown, row
 * i of the list belongs to m_samples[i], and the fit and the calculated columns rely on that. The
 * edits hold constants being tried out, while m_c and m_e hold those last read from or given to
 * the subject. Create must come first, then Refresh, which loads the constants and the standards.
 */
#include "legacygui/calibration/CalibrationForm.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/database/SampleArchiveFilter.h"
#include "appcore/dialogs/CNumEdit.h"
#include "kincoregui/controls/HVXListCtrl.h"
#include "kincoregui/print/CalibrationDataFile.h"
#include "kincoregui/print/KVPrintDialog.h"
#include "legacygui/calibration/CalibrationList.h"
#include "legacygui/calibration/CalibrationRecord.h"
#include "platform/system/Format.h"
#include "platform/system/UserNumbers.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/CWaitCursor.h"
#include "viscocommon/ArchiveException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace LX_41 {

namespace ui = platform::ui;
namespace fmt = platform::format;

namespace {

constexpr unsigned kNotCalibrated = 531, kShowData = 532, kShowSamples = 533;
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

CalibrationForm::CalibrationForm(ui::CWnd& form, CalibrationSubject& subject, const CalibrationControls& controls)
    : m_form(form), m_subject(subject), m_controls(controls) {}

CalibrationForm::~CalibrationForm() = default;

void CalibrationForm::Create() {
    auto spin = [this](int id, int buddy, int upper) {
        auto control = std::make_unique<ui::CSpinButtonCtrl>();
        control->SubclassDlgItem(id, &m_form);
        control->SetBuddy(m_form.GetDlgItem(buddy));
        control->SetRange(1, upper);
        control->SetPos(1);
        return control;
    };
    // The bulb spin starts with the tube's own count, two or three in the tray view, and
    // KeepBulbInRange follows later changes. The days spin covers 1 to 366 and starts at 1, so the
    // first list goes back to yesterday's midnight.
    m_bulbSpin = spin(m_controls.bulbSpin, m_controls.bulb, m_subject.Tube().bulbs);
    m_daysSpin = spin(m_controls.daysSpin, m_controls.days, 366);
    m_cEdit = std::make_unique<CNumEdit>(3, 5, -1000.0, 1000.0);
    m_cEdit->SubclassDlgItem(kC, &m_form);
    m_eEdit = std::make_unique<CNumEdit>(4, 5, -10000.0, 10000.0);
    m_eEdit->SubclassDlgItem(kE, &m_form);
    // The fit starts with its limit on E switched on; CalculateConstants reads the box anew each
    // time.
    m_form.CheckDlgButton(kLimitE, 1);
    m_list = std::make_unique<KV_COMMONGUI::HVXListCtrl>();
    m_list->SubclassDlgItem(kList, &m_form);
    std::array<std::wstring, kCalibrationColumns> headings;
    for (int column = 0; column < kCalibrationColumns; ++column)
        headings[std::size_t(column)] = m_subject.Text(kFirstColumnHeading + unsigned(column));
    SetUpCalibrationList(*m_list, headings);
    m_showingRecord = false;
}

// Zero-based index of the chosen bulb, used directly on the C and E arrays, so it has to stay
// inside the spin's range. With an upper limit of 2, a position of 3 is clamped to 2 and gives
// index 1. Before Create there is no spin and the first bulb counts.
int CalibrationForm::BulbIndex() const {
    if (!m_bulbSpin)
        return 0;
    int lower = 0, upper = 0;
    m_bulbSpin->GetRange(lower, upper);
    // The inner max keeps the upper bound from falling below 1, as std::clamp is undefined when
    // its bounds are reversed.
    return std::clamp(m_bulbSpin->GetPos(), 1, std::max(1, upper)) - 1;
}

// Adapts the spin to a tube with another number of bulbs. Going from three to two with bulb 3
// chosen sets the position to 1 and answers true, which tells the caller to refresh. If the
// position still fits, the range changes quietly and the answer is false.
bool CalibrationForm::KeepBulbInRange() {
    if (!m_bulbSpin)
        return false;
    const int bulbs = m_subject.Tube().bulbs;
    int lower = 0, upper = 0;
    m_bulbSpin->GetRange(lower, upper);
    if (upper == bulbs)
        return false;
    m_bulbSpin->SetRange(1, bulbs);
    if (m_bulbSpin->GetPos() <= bulbs)
        return false;
    m_bulbSpin->SetPos(1);
    return true;
}

void CalibrationForm::ShowConstants(double c, double e) {
    m_form.SetDlgItemText(kC, UserFixed5(c));
    m_form.SetDlgItemText(kE, UserFixed5(e));
}

platform::database::BoundQuery CalibrationForm::StandardsQuery() const {
    const CalibrationTube tube = m_subject.Tube();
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
    // The values follow the question marks in order: tube, bulb counted from 1, lower and upper
    // temperature, oldest time. Both temperature limits are exclusive, so for a target of 40 a
    // standard at 40.05 is found and one at 40.051 is not.
    query.values = {tube.serial, std::int64_t(BulbIndex() + 1), tube.target - kTemperatureWindow,
                    tube.target + kTemperatureWindow, std::string(day)};
    return query;
}

// False means that the read failed, which has been reported and leaves the array empty. Without an
// archive the answer is true with no samples, the same as when no standard matches.
bool CalibrationForm::QueryStandards(SampleArchiveFilter& filter, ArrayOfSamples& out) {
    out.RemoveAll();
    try {
        if (SampleArchive* archive = GetSampleArchive())
            archive->retrieveSamples(&out, &filter);
        return true;
    } catch (const ArchiveException& error) {
        out.RemoveAll();
        m_subject.ReportReadFailure(error);
        return false;
    }
}

void CalibrationForm::Refresh(SampleArchiveFilter& filter) {
    const CalibrationTube tube = m_subject.Tube();
    m_c = tube.c[std::size_t(BulbIndex())];
    m_e = tube.e[std::size_t(BulbIndex())];
    ShowConstants(m_c, m_e);
    m_list->DeleteAllItems();
    // The result can be ignored here: after a failure m_samples is empty and so is the list.
    QueryStandards(filter, m_samples);
    for (int j = 0; j < m_samples.GetSize(); ++j) {
        const Sample& sample = *m_samples[j];
        m_list->InsertItem(j, SampleDateText(sample));
        m_list->SetItemText(j, 1, sample.description);
        m_list->SetItemText(j, 2, FormatViscosity(sample.knownViscosity));
        m_list->SetItemText(j, 3, fmt::formatW(std::locale::classic(), L"%.2f s", sample.averageDatum));
        m_list->SetItemText(j, 4, FormatTemperature(sample.averageTemperature, tube.celsius));
    }
    // Fills columns 5 and 6, which depend on the constants in the edits, before the columns are
    // widened.
    RecalculateColumns();
    WidenCalibrationColumns(*m_list);
}

void CalibrationForm::RecalculateColumns() {
    // The rows are then lines of the stored record and no longer match m_samples, so recalculating
    // would overwrite stored values with those of other measurements.
    if (m_showingRecord)
        return;
    const double c = EditNumber(m_form.GetDlgItemText(kC));
    const double e = EditNumber(m_form.GetDlgItemText(kE));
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

// Each selected row gives a point of flow time and known viscosity. A successful fit changes just
// the edits and the calculated columns, so the user can judge it before UpdateBulb stores it. When
// no constants come out, the former ones stay in the edits.
void CalibrationForm::CalculateConstants() {
    std::vector<CalibrationPoint> points;
    for (int i = m_list->GetNextItem(-1, ui::LVNI_SELECTED); i >= 0 && i < m_samples.GetSize();
         i = m_list->GetNextItem(i, ui::LVNI_SELECTED))
        points.push_back({m_samples[i]->averageDatum, m_samples[i]->knownViscosity});
    const auto constants = FitBulbConstants(points, BulbIndex() + 1, m_form.IsDlgButtonChecked(kLimitE) != 0);
    if (!constants)
        return;
    ShowConstants(constants->C, constants->E);
    RecalculateColumns();
}

void CalibrationForm::ApplyConstants() {
    m_c = EditNumber(m_form.GetDlgItemText(kC));
    m_e = EditNumber(m_form.GetDlgItemText(kE));
    m_subject.SetConstants(BulbIndex(), m_c, m_e);
    // Writes the numbers back as they were understood, with five decimals, so the user sees what
    // was taken from the text.
    ShowConstants(m_c, m_e);
}

// True means that the text may be built upon. With reportMissing false, a record that does not
// exist yet gives true and an empty text, as a first calibration needs. With reportMissing true
// the same case is reported and gives false. Without an archive the answer is false.
bool CalibrationForm::LoadRecord(const std::wstring& name, std::wstring& text, bool reportMissing) {
    text.clear();
    AnalysisArchive* archive = GetAnalysisArchive();
    if (!archive)
        return false;
    try {
        archive->loadState(name, kCalibrationRecordType, text);
        return true;
    } catch (const ArchiveException& error) {
        // A read that fails for another reason than a missing record must not pass for an empty
        // record: the update would then drop the other bulbs' and tubes' lines.
        bool missing = false;
        // The last dot parts name and suffix, so "T55:40.00.LX41CAL" gives "T55:40.00" and
        // "LX41CAL" although the temperature has a dot of its own. The archive lists names without
        // the suffix, hence the comparison with the front part.
        const std::size_t dot = name.rfind(L'.');
        try {
            std::vector<std::wstring> names;
            archive->listStates(names, name.substr(dot + 1));
            // If the listing throws as well, missing stays false and the failure counts as a read
            // error, which keeps the stored record from being replaced.
            missing = std::find(names.begin(), names.end(), name.substr(0, dot)) == names.end();
        } catch (const ArchiveException&) {
        }
        text.clear();
        if (!missing || reportMissing)
            m_subject.ReportReadFailure(error);
        return missing && !reportMissing;
    }
}

void CalibrationForm::UpdateBulb(SampleArchiveFilter& filter) {
    ui::CWaitCursor wait;
    // Must come before Tube() is read: the header and the lines take their constants from that
    // copy, which then holds the new values for this bulb and the stored ones for the others.
    ApplyConstants();
    const int bulbIndex = BulbIndex();
    const CalibrationTube tube = m_subject.Tube();
    CalibrationHeader header;
    header.c = tube.c;
    header.e = tube.e;
    header.fastRun = tube.bulbs == 2;
    // Rounding to five decimals drops tiny binary remainders, so 40.000001 is formatted as 40.
    header.temperature = FormatTemperature(std::round(tube.target * 1e5) / 1e5, tube.celsius);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    header.updated = KV_COMMONGUI::FormatUserTime(local, L"%x %X");
    header.user = m_subject.UserName();

    ArrayOfSamples standards;
    if (!QueryStandards(filter, standards))
        return;
    std::vector<CalibrationLineTexts> lines;
    for (int i = m_list->GetNextItem(-1, ui::LVNI_SELECTED); i >= 0; i = m_list->GetNextItem(i, ui::LVNI_SELECTED))
        if (i < standards.GetSize())
            lines.push_back(MakeCalibrationLine(*standards[i], header.c[std::size_t(bulbIndex)],
                                                header.e[std::size_t(bulbIndex)], tube.celsius));
    const std::wstring name = m_subject.RecordName();
    std::wstring old;
    if (!LoadRecord(name, old, false))
        return; // reported; the stored record stays as it is
    try {
        if (AnalysisArchive* archive = GetAnalysisArchive())
            archive->storeState(name, kCalibrationRecordType,
                                MergeCalibrationRecord(header, old, m_subject.RecordTube(), bulbIndex, lines));
    } catch (const ArchiveException& error) {
        // A calibration the user believes kept must not vanish unnoticed.
        m_subject.ReportStoreFailure(error);
    }
}

void CalibrationForm::Toggle(unsigned refreshMessage) {
    const bool toRecord = !m_showingRecord;
    // An id of 0 stands for a control the form does not have and is passed over.
    for (int id : {m_controls.tubeSpin, m_controls.bulbSpin, m_controls.daysSpin, kC, kE, kCalculate})
        if (ui::CWnd* control = id ? m_form.GetDlgItem(id) : nullptr)
            control->EnableWindow(!toRecord);
    ui::CWnd* update = m_form.GetDlgItem(kUpdate);
    if (!toRecord) {
        // Cleared before the refresh is posted, because RecalculateColumns does nothing while the
        // flag is set and columns 5 and 6 would stay empty.
        m_showingRecord = false;
        m_form.SetDlgItemText(m_controls.toggle, m_subject.Text(kShowData));
        if (update)
            update->EnableWindow(m_subject.MayUpdate());
        m_form.PostMessage(refreshMessage);
        return;
    }
    m_showingRecord = true;
    m_form.SetDlgItemText(m_controls.toggle, m_subject.Text(kShowSamples));
    if (update)
        update->EnableWindow(false);
    m_list->DeleteAllItems();
    // Drops trial values from the edits. If the record has lines and constants for this bulb,
    // those replace the numbers further down.
    if (m_controls.recordResetsEdits)
        ShowConstants(m_c, m_e);
    std::wstring record;
    // The result is not needed: a failed load has left the text empty, which ends in the "not
    // calibrated" display below.
    LoadRecord(m_subject.RecordName(), record, true);
    const std::vector<CalibrationLineTexts> lines = RecordLinesOf(record, m_subject.RecordTube(), BulbIndex());
    int row = 0;
    for (const CalibrationLineTexts& line : lines) {
        m_list->InsertItem(row, line.date);
        // Column 0 is the date that InsertItem has set, so cell 0 of this array belongs to column
        // 1.
        const std::wstring* cells[] = {&line.sample,      &line.known,      &line.flowTime,
                                       &line.temperature, &line.calculated, &line.difference};
        for (int column = 1; column < 7; ++column)
            m_list->SetItemText(row, column, *cells[column - 1]);
        ++row;
    }
    if (row > 0) {
        WidenCalibrationColumns(*m_list);
        if (const auto constants = RecordConstants(record, BulbIndex())) {
            m_form.SetDlgItemText(kC, constants->first);
            m_form.SetDlgItemText(kE, constants->second);
        }
    } else {
        ShowNotCalibrated(*m_list, m_subject.Text(kNotCalibrated));
    }
}

void CalibrationForm::Print() {
    // Rows: every row of the stored record, or the selected standards.
    std::vector<int> rows;
    if (m_showingRecord) {
        for (int i = 0; i < m_list->GetItemCount(); ++i)
            rows.push_back(i);
    } else {
        for (int i = m_list->GetNextItem(-1, ui::LVNI_SELECTED); i >= 0; i = m_list->GetNextItem(i, ui::LVNI_SELECTED))
            rows.push_back(i);
    }
    const CalibrationTube tube = m_subject.Tube();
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
        // Turns "12.345 cSt" into "12.345"; a text without the unit passes unchanged.
        return value.ends_with(unit) ? value.substr(0, value.size() - unit.size()) : value;
    };
    // Left edges of the seven columns in hundredths of an inch; the eighth value closes the last
    // column at 7.75 inches.
    constexpr int kLeft[] = {0, 100, 275, 375, 475, 575, 675, 775};
    auto headings = [&](int top) {
        dc->SelectObject(&bold);
        for (int column = 0; column < 7; ++column)
            text(m_subject.Text(kPrintHeadings[column]), kLeft[column], top, kLeft[column + 1], top - 20);
        dc->SelectObject(&normal);
    };
    std::vector<std::array<std::wstring, 2>> header;
    // A tube number of 0 means that the subject has no numbered tubes, and both the number and the
    // serial line are left out.
    if (tube.number > 0)
        header.push_back({L"Tube", std::to_wstring(tube.number)});
    header.push_back({L"Bulb", std::to_wstring(BulbIndex() + 1)});
    if (tube.number > 0)
        header.push_back({L"Serial Num", tube.serial});
    header.push_back({L"C constant", fmt::formatW(std::locale::classic(), L"%9.5f", m_c)});
    header.push_back({L"E Constant", fmt::formatW(std::locale::classic(), L"%9.5f", m_e)});

    dc->StartDoc(L"Test Page");
    // The state is saved before the fonts are selected, so RestoreDC takes them out of the context
    // again before they are destroyed at the end of the method.
    const int saved = dc->SaveDC();
    dc->StartPage();
    dc->SetMapMode(ui::MM_LOENGLISH);
    // The page's printable height in hundredths of an inch, less a bottom margin.
    const int dpi = std::max(1, dc->GetDeviceCaps(ui::LOGPIXELSY));
    // A height of 6600 pixels at 600 dpi is 1100 units, which puts the limit at -1050. The minimum
    // of 400 leaves room for rows below the headings even if the driver reports a tiny height;
    // otherwise each row could start a new page.
    const int bottom = -std::max(400, dc->GetDeviceCaps(ui::VERTRES) * 100 / dpi - 50);
    dc->SelectObject(&bold);
    int top = -50;
    for (const auto& line : header) {
        text(line[0], 50, top, 200, top - 20);
        text(line[1], 250, top, 350, top - 20);
        top -= 20;
    }
    // With a tube number the header has five lines, so top has gone from -50 to -150; the headings
    // start at -250 and the first row at -290.
    headings(top - 100);
    int y = top - 140;
    // Rows that do not fit go on further pages, each under the column headings again.
    for (int row : rows) {
        // Tested before drawing, so that a row is not cut at the page's end. With the limit at
        // -1050, the row at -1030 still fits and the one at -1050 goes to the next page, where
        // rows start at -90.
        if (y - 20 < bottom) {
            dc->EndPage();
            dc->StartPage();
            dc->SetMapMode(ui::MM_LOENGLISH);
            headings(-50);
            y = -90;
        }
        const std::wstring temperature = m_list->GetItemText(row, 4);
        const std::wstring cells[7] = {
            m_list->GetItemText(row, 0),
            fmt::formatW(std::locale::classic(), L"%-21.21s", m_list->GetItemText(row, 1)),
            cut(m_list->GetItemText(row, 2), L" cSt"),
            cut(m_list->GetItemText(row, 3), L" s"),
            cut(temperature, temperature.ends_with(L"F") ? L" \u00B0F" : L" \u00B0C"),
            cut(m_list->GetItemText(row, 5), L" cSt"),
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

} // namespace LX_41
