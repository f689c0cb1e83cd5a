/*
 * Runs the sample-run report: turns the saved settings into a query and columns, reads the
 * matching samples and posts one row of cells for each. BuildColumns parses the report items and
 * asks CellValueOf for a trial value, which rejects names of another language; RunPass calls
 * CellValueOf again for the real samples. Column names are matched against m_labels, filled once
 * in the constructor and indexed by Name, so both lists must keep the same order. While updating
 * dynamically, a pass also sends errors for recent runs out of tolerance.
 */
#include "plugins/analysis/tlxanalysis/TLXSampleAnalysis.h"

#include "plugins/analysis/common/ReportCommonResources.h"
#include "plugins/analysis/common/ReportConfigSheet.h"
#include "plugins/analysis/tlxanalysis/CSAConfigAction.h"
#include "plugins/analysis/tlxanalysis/TLXAnalysisResources.h"
#include "plugins/framework/AnalysisException.h"
#include "plugins/framework/CAnalysisTable.h"
#include "plugins/framework/SampleFilters.h"
#include "plugins/framework/calc/PolymerFormulas.h"
#include "plugins/export/common/CSampleRecordFields.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <thread>

namespace ui = platform::ui;
namespace db = platform::database;

namespace {

constexpr unsigned kSaveQuestion = 102;
constexpr unsigned kKvTolerance = 122;
constexpr unsigned kKeTolerance = 123;
constexpr unsigned kIdleText = 233;
constexpr unsigned kReadingText = 234;
constexpr unsigned kNoData = 254;
constexpr unsigned kOtherLanguage = 275;
// One second in days, the unit in which OleDateTime counts.
constexpr double kSecond = 1.0 / 86400.0;

// Label strings by index: the catalog names (shared strings 2000 to 2034) and the plug-in's own.
struct LabelSource {
    bool shared;
    unsigned id;
};
// The position is the key, since Name counts through this list: kEfflux is 27, and entry 27 is the
// plug-in's own string 300. The assertion below compares only the length, so a swapped pair would
// compile and mislabel columns.
constexpr LabelSource kLabels[] = {
    {true, 2000}, {true, 2001}, {true, 2002}, {true, 2003}, {true, 2004},   {true, 2005},  {true, 2006},
    {true, 2007}, {true, 2008}, {true, 2009}, {true, 2010}, {true, 2011},   {true, 2012},  {true, 2013},
    {true, 2014}, {true, 2015}, {true, 2016}, {true, 2017}, {true, 2018},   {true, 2019},  {true, 2020},
    {true, 2021}, {true, 2022}, {true, 2023}, {true, 2024}, {true, 2025},   {true, 2028},  {false, 300},
    {true, 2029}, {true, 2030}, {true, 2031}, {true, 2032}, {true, 2033},   {true, 2034},  {false, 257},
    {true, 2101}, {false, 274}, {false, 233}, {false, 234}};
static_assert(std::size(kLabels) == TLXSampleAnalysis::kLabelCount);

enum Name {
    kSampleId, kInvalid, kTolerance, kDate, kTime, kTube, kTray, kIndex, kBulb, kTechnician, kInstrumentType,
    kInstrumentId, kComment, kMethod, kKv, kKe, kKnownKv, kDiffKv, kTemp, kT1, kT2, kT3, kT4, kDiff, kAbsDiff,
    kRsd, kAvgEfflux, kEfflux, kC, kE, kSus, kSus50, kSus95, kSus210
};

std::wstring trimmed(const std::wstring& text) {
    const std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// The pattern is a format for a format: %% comes out as one percent sign. Width 8 and precision 4
// turn %%#%d.%dg into %#8.4g.
std::wstring printfFormat(const wchar_t* pattern, int width, int precision) {
    wchar_t text[32];
    std::swprintf(text, std::size(text), pattern, width, precision);
    return text;
}

OleDateTime shifted(const OleDateTime& time, double days) {
    return OleDateTime(time.value() + days, time.status());
}

} // namespace

// --- Query ---

db::BoundQuery TLXSampleFilter::WindowTerms(const CSampleRunConfig& settings) {
    return TimeWindowTerms(settings.StartTime, settings.EndTime);
}

// Builds the statement from the fixed select and the time condition in rows. The conditions added
// as plain text bring no values, so those in rows.values still match their places when the filters
// append theirs.
void TLXSampleFilter::BuildQuery(const CSampleRunConfig& settings, const db::BoundQuery& rows) {
    db::BoundQuery query{kSampleRowsSelect + rows.sql, rows.values};
    if (!settings.ShowUnsuccessful)
        query.sql += " AND \"Average Viscosity\" <> 0";
    // A known viscosity of 0 makes a kinematic run and a positive one a check. With neither kind
    // wanted the query asks for -1000, which fits neither; with both, negative values are still
    // left out.
    if (!settings.ShowKinematic && !settings.ShowCheck)
        query.sql += " AND \"Known Viscosity\" = -1000";
    else if (!settings.ShowKinematic)
        query.sql += " AND \"Known Viscosity\" > 0";
    else if (!settings.ShowCheck)
        query.sql += " AND \"Known Viscosity\" = 0";
    else
        query.sql += " AND \"Known Viscosity\" >= 0";
    AppendCondition(query, BuildLikeTerms("Instrument", settings.Instruments));
    AppendCondition(query, BuildLikeTerms("Tray", settings.Tubes));
    AppendCondition(query, BuildLikeTerms("Technician", settings.Technicians));
    AppendCondition(query, BuildLikeTerms("Description", settings.SampleIds));
    m_query = std::move(query);
}

// --- The plug-in ---

TLXSampleAnalysis::TLXSampleAnalysis(std::wstring type, std::wstring name)
    : CReportModule(std::move(type), std::move(name), TLXAnalysisModule(),
                    {kIdleText, kReadingText, kNoData, kSaveQuestion}) {
    // Read once, in the language in force now. Report items are compared with these texts, so
    // items saved in another language will not match.
    for (const LabelSource& source : kLabels)
        m_labels.push_back(source.shared ? ReportCommonString(source.id) : TLXAnalysisString(source.id));
}

TLXSampleAnalysis::~TLXSampleAnalysis() {
    // Stopped here and not left to the base class, because a running pass reads m_settings and
    // m_labels, which are gone once this destructor ends.
    stopWorker();
}

CReportModule::Window TLXSampleAnalysis::FilterWindow() {
    return {m_settings.dynamicUpdate(), m_settings.hidePreviousSamples(), m_settings.TimeWindow, m_settings.StartTime,
            m_settings.EndTime};
}

bool TLXSampleAnalysis::RunConfigurationSheet() {
    CSampleRunConfigSheet sheet(m_settings);
    return sheet.DoModal() == ui::IDOK;
}

Action* TLXSampleAnalysis::NewConfigAction() {
    return new CSAConfigAction(*this);
}

// Reads items of the form [name,precision,significant,units]; one with fewer than three commas is
// dropped without a message. Returns false on a name that is no label, leaving the columns before
// it in the array.
bool TLXSampleAnalysis::BuildColumns(ArrayOfDataTypeInfo& columns) {
    const std::wstring& items = m_settings.ReportItems;
    Sample empty;
    std::size_t i = 0;
    while ((i = items.find(L'[', i)) != std::wstring::npos) {
        const std::size_t close = items.find(L']', i);
        if (close == std::wstring::npos)
            break;
        const std::wstring item = items.substr(i + 1, close - i - 1);
        i = close + 1;
        std::wstring fields[4];
        int field = 0;
        for (wchar_t c : item) {
            // Only the first three commas separate, so a comma in the units stays in the units.
            if (c == L',' && field < 3)
                ++field;
            else
                fields[field] += c;
        }
        if (field < 3)
            continue;
        std::wstring name = trimmed(fields[0]);
        const int precision = int(ReadSettingsInteger(fields[1]));
        const bool significant = ReadSettingsInteger(fields[2]) != 0;
        const std::wstring units = trimmed(fields[3]);
        // A longer name that contains one of the two difference labels is cut down to that label,
        // which CellValueOf compares whole. The kDiffKv name is kept out of the first test, as it
        // has a cell of its own.
        if (name != label(kDiffKv) && name.find(label(kDiff)) != std::wstring::npos)
            name = label(kDiff);
        else if (name.find(label(kAbsDiff)) != std::wstring::npos)
            name = label(kAbsDiff);
        const int width = precision + 4;
        std::wstring format;
        const auto is = [&](std::initializer_list<int> labels) {
            return std::any_of(labels.begin(), labels.end(), [&](int l) { return name == label(l); });
        };
        // The order matters. The last branch takes any name with a capital C or E, so names shown
        // as text, date or whole number must be caught before it. A name caught by none keeps an
        // empty format.
        if (is({kSampleId, kComment, kMethod, kTechnician, kInstrumentId, kInstrumentType, kTube}))
            format = L"%s";
        else if (is({kDate}))
            format = L"%x";
        else if (is({kTime}))
            format = L"%H:%M:%S";
        else if (is({kTray, kIndex, kBulb}))
            format = L"%d";
        else if (is({kDiffKv}))
            format = printfFormat(significant ? L"%%+#%d.%dg" : L"%%+%d.%df", width, precision);
        else if (is({kSus, kSus50, kSus95, kSus210}))
            format = printfFormat(significant ? L"%%- #%d.%dg" : L"%%%d.%df", width, precision);
        else if (is({kKv, kKe, kKnownKv, kTemp, kT1, kT2, kT3, kT4, kDiff, kAbsDiff, kRsd, kAvgEfflux}) ||
                 name.find(label(kEfflux)) != std::wstring::npos || name.find(L'C') != std::wstring::npos ||
                 name.find(L'E') != std::wstring::npos)
            format = printfFormat(significant ? L"%%#%d.%dg" : L"%%%d.%df", width, precision);
        // The heading shows the units after a blank.
        auto column = std::make_unique<DataTypeInfo>(name, units.empty() ? units : L" " + units, CellValue{}, format);
        // A trial on an empty sample: no value means the name is no label of this language, and
        // otherwise the value gives the column its initial type. The null pointer says that no
        // tolerance is to be noted.
        const std::optional<CellValue> value = CellValueOf(empty, *column, nullptr);
        if (!value) {
            ui::MessageBeep(ui::MB_ICONERROR);
            ui::AfxMessageBox(TLXAnalysisString(kOtherLanguage), ui::MB_OK | ui::MB_ICONERROR);
            return false;
        }
        column->value = *value;
        columns.push_back(std::move(column));
    }
    return true;
}

// Matches the column's name against the labels and returns the cell, or nothing for an unknown
// name. The tolerance flags are set only while the kKnownKv or kKe cell is made, so a report
// without those columns sends no tolerance errors.
std::optional<CellValue> TLXSampleAnalysis::CellValueOf(const Sample& s, const DataTypeInfo& column,
                                                        Tolerance* out) const {
    const std::wstring& name = column.name;
    const std::wstring blank = L" ";
    const auto is = [&](int l) { return name == label(l); };
    const auto datum = [&](double index) -> double {
        const int k = int(index);
        return k >= 0 && k < int(s.data.size()) ? s.data[std::size_t(k)] : 0.0;
    };
    const bool check = s.knownViscosity > 0;
    // Percent of the known value: 50.6 against 50 is +1.2. Without a positive known value there is
    // no division, and the result is 0.
    const double diffKv = check ? (s.averageViscosity - s.knownViscosity) / s.knownViscosity * 100.0 : 0.0;
    // A difference of exactly the limit, as typed, is within it whatever the rounding of the division.
    const bool outOfKv = check && std::fabs(diffKv) > m_settings.MaxKvDifference + 1e-9;
    if (is(kSampleId))
        return s.description;
    if (is(kMethod))
        return s.spareString1;
    if (is(kComment))
        return s.spareString2;
    if (is(kDate) || is(kTime))
        return s.timestamp;
    if (is(kInstrumentType))
        return s.instrumentType;
    if (is(kInstrumentId))
        return s.instrument;
    if (is(kTechnician))
        return s.technician;
    if (is(kTube))
        return s.tray;
    if (is(kTray))
        return s.trayPosition < 1 ? CellValue(label(kUnknown)) : CellValue(s.trayPosition);
    if (is(kIndex))
        return s.cup < 1 ? CellValue(label(kUnknown)) : CellValue(s.cup);
    if (is(kBulb))
        return s.bulb;
    if (is(kInvalid))
        return std::wstring(s.valid == 0 ? L"X" : L"");
    if (is(kTolerance))
        return std::wstring(outOfKv ? L"X" : L"");
    if (is(kKv))
        return s.averageViscosity;
    if (is(kKnownKv)) {
        if (out)
            out->kv = outOfKv;
        return s.knownViscosity == 0 ? CellValue(label(kNotAvailable)) : CellValue(s.knownViscosity);
    }
    if (is(kDiffKv))
        return s.knownViscosity == 0 ? CellValue(blank) : CellValue(diffKv);
    if (is(kKe)) {
        // A zero divisor has no correction to show.
        if (s.constants[0] <= 0 || s.averageDatum <= 0)
            return label(kNotAvailable);
        const double ke = SampleKineticEnergyPercent(s);
        if (out)
            out->ke = std::fabs(ke) > m_settings.MaxKePercent;
        return ke;
    }
    // Trimmed because BuildColumns put a blank before the units. 25 °C becomes 25 * 1.8 + 32 = 77.
    if (is(kTemp))
        return trimmed(column.units) == label(kFahrenheit) ? s.averageTemperature * 1.8 + 32.0 : s.averageTemperature;
    // Index 0 is valid for the first time and means data[0]. For T2 to T4 below it means not used
    // and gives a blank.
    if (is(kT1))
        return datum(s.constants[3]);
    for (int k : {kT2, kT3, kT4}) {
        if (is(k)) {
            // kT2, kT3 and kT4 follow each other in Name, so k - kT2 is 0 to 2 and reads
            // constants[4] to constants[6].
            const double index = s.constants[std::size_t(4 + k - kT2)];
            return index == 0 ? CellValue(blank) : CellValue(datum(index));
        }
    }
    if (is(kDiff) || is(kAbsDiff) || is(kRsd)) {
        if (s.constants[4] == 0 && s.constants[5] == 0 && s.constants[6] == 0)
            return blank;
        const std::optional<double> value =
            is(kAbsDiff) ? POLYCALC::AbsDiff(s) : is(kDiff) ? POLYCALC::PercentDiff(s) : POLYCALC::RSD(s);
        return value ? CellValue(*value) : CellValue(blank);
    }
    if (is(kAvgEfflux))
        return s.averageDatum;
    if (is(kC))
        return s.constants[0];
    if (is(kE))
        return s.constants[1];
    // Tests for a name that begins with the label. The number after it counts from 1, so 7 reads
    // data[6]; one out of range gives 0.0.
    if (name.rfind(label(kEfflux), 0) == 0) {
        const int n = int(ReadSettingsInteger(name.substr(label(kEfflux).size())));
        return n >= 1 && n <= int(s.data.size()) ? s.data[std::size_t(n - 1)] : 0.0;
    }
    if (is(kSus) || is(kSus50) || is(kSus95) || is(kSus210))
        return SayboltCell(s, name);
    return std::nullopt;
}

CellValue TLXSampleAnalysis::SayboltCell(const Sample& s, const std::wstring& name) const {
    if (name == label(kSus)) {
        if (s.averageViscosity <= 0 || s.knownViscosity != 0)
            return label(kNotAvailable);
        return SayboltUniversalSeconds(s.averageViscosity, s.averageTemperature * 1.8 + 32.0);
    }
    if (!SusAtViscosityIndexApplies(s))
        return label(kNotAvailable);
    return SusAtViscosityIndex(s, name == label(kSus50) ? 50 : name == label(kSus95) ? 95 : 210);
}

void TLXSampleAnalysis::reportTolerance(const Sample& s, bool kv) {
    ExceptionInfo info;
    info.reason = TLXAnalysisString(kv ? kKvTolerance : kKeTolerance);
    info.tray = s.trayPosition;
    info.sample = s.cup;
    info.instrumentType = s.instrumentType;
    info.instrument = s.instrument;
    info.sampleID = s.description;
    info.technician = s.technician;
    info.bulb = s.bulb;
    info.tubeID = s.tray;
    info.archived = true;
    AnalysisException error(info);
    SendError(error); // the run's own instrument type, even an empty one
}

// One pass: read the rows, post each with its cells, report those out of tolerance. Returns false
// only when told to stop, and then neither the idle text nor PassShown follows.
bool TLXSampleAnalysis::RunPass() {
    PostStatus(kReadingText);
    const bool dynamic = m_settings.dynamicUpdate();
    // The rows stored since the last pass, when it follows them, are all new to the user.
    const bool following = dynamic && FollowingStoredRows();
    ArrayOfSamples samples;
    std::optional<std::int64_t> newest; // set once the rows were read
    // After a failed read newest stays empty, so PassShown is not called, and the pass still goes
    // on with whatever samples were read.
    try {
        newest = ReadPassSamples(
            dynamic, TimeWindowOf(m_settings.StartTime, m_settings.EndTime),
            [this](const db::BoundQuery& rows) { return TLXSampleFilter(m_settings, rows).GetSql(); },
            samples);
    } catch (ArchiveException& error) {
        Report(error);
    } catch (ArchiveException* error) {
        Report(*error);
        // An exception thrown as a pointer belongs to whoever catches it.
        delete error;
    }
    if (samples.GetSize() == 0 && !dynamic)
        PostNoData();
    // Runs stored since about the last pass are the ones reported as out of tolerance: in the pass
    // that shows the window, those stamped since then.
    std::optional<OleDateTime> reportFrom;
    // An end time of 12:00:00 gives 11:59:29.5. The half second keeps a run stamped 30 seconds
    // before the end inside, whatever the rounding of day fractions. An end that cannot be read
    // leaves reportFrom empty.
    if (const auto end = ReadTime(m_settings.EndTime))
        reportFrom = shifted(*end, -30 * kSecond - kSecond / 2);
    for (int i = 0; i < samples.GetSize(); ++i) {
        if (stopping())
            return false;
        const Sample& sample = *samples[i];
        auto row = std::make_unique<CUpdateData>();
        Tolerance tolerance;
        for (const auto& column : columns()) {
            auto cell = std::make_unique<DataTypeInfo>(*column);
            cell->tag = sample.description;
            cell->value = CellValueOf(sample, *column, &tolerance).value_or(CellValue{});
            row->cells.push_back(std::move(cell));
        }
        // Reports nothing unless updating dynamically. One run can exceed both limits and then
        // sends two errors.
        if (following || (dynamic && reportFrom && sample.timestamp.value() >= reportFrom->value())) {
            if (tolerance.kv)
                reportTolerance(sample, true);
            if (tolerance.ke)
                reportTolerance(sample, false);
        }
        row->time = sample.timestamp;
        row->window = m_settings.TimeWindow;
        PostRow(std::move(row));
        std::this_thread::yield();
    }
    PostStatus(kIdleText);
    // Comes after the last row, so a pass stopped midway does not report its rows as shown.
    if (dynamic && newest)
        PassShown(*newest);
    return true;
}
