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

#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/InstrumentManager.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <boost/date_time/posix_time/posix_time.hpp>

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace ui = platform::ui;
namespace msg = platform::messages;
namespace db = platform::database;

namespace {

constexpr unsigned kSaveQuestion = 102;
constexpr unsigned kKvTolerance = 122;
constexpr unsigned kKeTolerance = 123;
constexpr unsigned kNoData = 254;
constexpr unsigned kOtherLanguage = 275;
constexpr double kSecond = 1.0 / 86400.0;

// Label strings by index: the catalog names (shared strings 2000 to 2034) and the plug-in's own.
struct LabelSource {
    bool shared;
    unsigned id;
};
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

std::wstring printfFormat(const wchar_t* pattern, int width, int precision) {
    wchar_t text[32];
    std::swprintf(text, std::size(text), pattern, width, precision);
    return text;
}

db::Value windowValue(const std::wstring& text) {
    const auto stored = StoredTimeText(text);
    return stored ? db::Value(*stored) : db::Value();
}

OleDateTime shifted(const OleDateTime& time, double days) {
    return OleDateTime(time.value() + days, time.status());
}

} // namespace

// --- Query ---

void TLXSampleFilter::BuildQuery(const CSampleRunConfig& settings) {
    db::BoundQuery query{"SELECT * FROM Samples WHERE (Timestamp >= ? AND Timestamp <= ?)",
                         {windowValue(settings.StartTime), windowValue(settings.EndTime)}};
    if (!settings.ShowUnsuccessful)
        query.sql += " AND \"Average Viscosity\" <> 0";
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
    query.sql += " ORDER BY Timestamp";
    m_query = std::move(query);
}

// --- Stop event ---

void TLXSampleAnalysis::StopEvent::set() {
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    m_changed.notify_all();
}

void TLXSampleAnalysis::StopEvent::reset() {
    std::lock_guard lock(m_mutex);
    m_set = false;
}

bool TLXSampleAnalysis::StopEvent::isSet() {
    std::lock_guard lock(m_mutex);
    return m_set;
}

bool TLXSampleAnalysis::StopEvent::waitFor(std::chrono::milliseconds time) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, time, [this] { return m_set; });
}

// --- The plug-in ---

TLXSampleAnalysis::TLXSampleAnalysis(std::wstring type, std::wstring name)
    : m_type(std::move(type)), m_name(std::move(name)) {
    for (const LabelSource& source : kLabels)
        m_labels.push_back(source.shared ? ReportCommonString(source.id) : TLXAnalysisString(source.id));
    m_window = msg::createWindow([this](msg::Window, msg::UINT message, msg::WPARAM wParam, msg::LPARAM) {
        return onMessage(message, wParam);
    });
}

TLXSampleAnalysis::~TLXSampleAnalysis() {
    stopWorker();
    m_frame.Close();
    msg::destroyWindow(m_window);
}

void TLXSampleAnalysis::stopWorker() {
    m_stop.set();
    m_worker.Join();
    m_stop.reset();
}

void TLXSampleAnalysis::GetDataTypes(ArrayOfDataTypeInfo& out) {
    std::lock_guard lock(m_lock);
    for (const auto& column : m_columns)
        out.push_back(std::make_unique<DataTypeInfo>(*column));
}

void TLXSampleAnalysis::Refresh() {
    {
        std::lock_guard lock(m_lock);
        if (!m_view)
            return;
        m_updateRequested = true;
    }
    m_worker.Start([this] { m_stop.reset(); }, [this] { workerMain(); });
}

ui::CWnd* TLXSampleAnalysis::OpenView() {
    ui::ResourceModuleScope resources(TLXAnalysisModule());
    ui::CWaitCursor wait;
    if (!m_columnsBuilt && !ApplySettings())
        return nullptr;
    return m_frame.Open(this, m_name, m_view, [this] { Refresh(); });
}

Action* TLXSampleAnalysis::CreateConfigAction(int index) {
    if (index != 0)
        throw InvalidException();
    return new CSAConfigAction(*this);
}

std::wstring TLXSampleAnalysis::GetConfiguration() {
    std::lock_guard lock(m_lock);
    return m_settings.ToString();
}

void TLXSampleAnalysis::SetConfiguration(std::wstring configuration) {
    std::lock_guard lock(m_lock);
    m_settings.FromString(configuration);
}

bool TLXSampleAnalysis::IsAutoUpdate() {
    std::lock_guard lock(m_lock);
    return m_settings.dynamicUpdate();
}

bool TLXSampleAnalysis::RunConfigurationSheet(CSampleRunConfig& settings) {
    CSampleRunConfigSheet sheet(settings);
    return sheet.DoModal() == ui::IDOK;
}

void TLXSampleAnalysis::SaveConfiguration() {
    GetAnalysisArchive()->saveConfigurationAs(this);
}

SampleArchive& TLXSampleAnalysis::Archive() {
    return *GetSampleArchive();
}

void TLXSampleAnalysis::ReportException(CViscoException& error) {
    GetInstrumentManager()->reportError(&error);
}

void TLXSampleAnalysis::ShowUnknownColumns() {
    ui::MessageBeep(ui::MB_ICONERROR);
    ui::AfxMessageBox(TLXAnalysisString(kOtherLanguage), ui::MB_OK | ui::MB_ICONERROR);
}

bool TLXSampleAnalysis::Configure() {
    std::unique_lock lock(m_lock); // no pass runs while the sheet is shown
    const std::wstring before = m_settings.ToString();
    if (!RunConfigurationSheet(m_settings))
        return false;
    if (m_settings.ToString() != before &&
        ui::AfxMessageBox(TLXAnalysisString(kSaveQuestion), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
        try {
            SaveConfiguration();
        } catch (const ArchiveException& error) {
            ui::MessageBeep();
            ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
        }
    }
    lock.unlock();
    if (!ApplySettings())
        return false;
    Refresh();
    return true;
}

bool TLXSampleAnalysis::ApplySettings() {
    {
        std::lock_guard lock(m_lock);
        if (m_settings.dynamicUpdate()) {
            const OleDateTime now = OleDateTime::now();
            SetFilterTimeText(m_settings.StartTime,
                              m_settings.hidePreviousSamples() ? now : shifted(now, -m_settings.TimeWindow.days));
            SetFilterTimeText(m_settings.EndTime, now);
        }
    }
    stopWorker();
    m_pendingRows.Clear();
    std::lock_guard lock(m_lock);
    m_filter = std::make_unique<TLXSampleFilter>(m_settings);
    if (!BuildColumns()) {
        ShowUnknownColumns();
        return false;
    }
    if (m_view)
        m_view->RebuildTable();
    m_columnsBuilt = true;
    return true;
}

bool TLXSampleAnalysis::BuildColumns() {
    m_columns.clear();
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
        if (name != label(kDiffKv) && name.find(label(kDiff)) != std::wstring::npos)
            name = label(kDiff);
        else if (name.find(label(kAbsDiff)) != std::wstring::npos)
            name = label(kAbsDiff);
        const int width = precision + 4;
        std::wstring format;
        const auto is = [&](std::initializer_list<int> labels) {
            return std::any_of(labels.begin(), labels.end(), [&](int l) { return name == label(l); });
        };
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
        const std::optional<CellValue> value = CellValueOf(empty, *column, nullptr);
        if (!value)
            return false;
        column->value = *value;
        m_columns.push_back(std::move(column));
    }
    return true;
}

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
    if (is(kTemp))
        return trimmed(column.units) == label(kFahrenheit) ? s.averageTemperature * 1.8 + 32.0 : s.averageTemperature;
    if (is(kT1))
        return datum(s.constants[3]);
    for (int k : {kT2, kT3, kT4}) {
        if (is(k)) {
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
    ReportException(error);
}

bool TLXSampleAnalysis::OnePass() {
    msg::postMessage(m_window, kStatusTextMessage, msg::WPARAM(kReading), 0);
    ArrayOfSamples samples;
    try {
        Archive().retrieveSamples(&samples, m_filter.get());
    } catch (ArchiveException& error) {
        if (error.getInfo().instrumentType.empty())
            error.getInfo().instrumentType = m_type;
        ReportException(error);
    } catch (ArchiveException* error) {
        if (error->getInfo().instrumentType.empty())
            error->getInfo().instrumentType = m_type;
        ReportException(*error);
        delete error;
    }
    const bool dynamic = m_settings.dynamicUpdate();
    if (samples.GetSize() == 0 && !dynamic)
        msg::postMessage(m_window, kNoDataMessage, 0, 0);
    // Runs stored since about the last pass are the ones reported as out of tolerance.
    std::optional<OleDateTime> reportFrom;
    if (const auto end = StoredTimeText(m_settings.EndTime)) {
        const auto parsed = boost::posix_time::time_from_string(*end);
        reportFrom = shifted(OleDateTime::fromPtime(parsed), -30 * kSecond - kSecond / 2);
    }
    for (int i = 0; i < samples.GetSize(); ++i) {
        if (m_stop.isSet())
            return false;
        const Sample& sample = *samples[i];
        auto row = std::make_unique<CUpdateData>();
        Tolerance tolerance;
        for (const auto& column : m_columns) {
            auto cell = std::make_unique<DataTypeInfo>(*column);
            cell->tag = sample.description;
            cell->value = CellValueOf(sample, *column, &tolerance).value_or(CellValue{});
            row->cells.push_back(std::move(cell));
        }
        if (dynamic && reportFrom && sample.timestamp.value() >= reportFrom->value()) {
            if (tolerance.kv)
                reportTolerance(sample, true);
            if (tolerance.ke)
                reportTolerance(sample, false);
        }
        row->time = sample.timestamp;
        row->window = m_settings.TimeWindow;
        m_pendingRows.Post(m_window, kNewRowMessage, std::move(row));
        std::this_thread::yield();
    }
    msg::postMessage(m_window, kStatusTextMessage, msg::WPARAM(kIdle), 0);
    if (dynamic && samples.GetSize() > 0) {
        SetFilterTimeText(m_settings.StartTime, shifted(samples[samples.GetSize() - 1]->timestamp, kSecond));
        m_filter = std::make_unique<TLXSampleFilter>(m_settings);
    }
    return true;
}

void TLXSampleAnalysis::workerMain() {
    auto t0 = std::chrono::steady_clock::now();
    while (!m_stop.waitFor(std::chrono::milliseconds(10))) {
        bool goOn = true;
        {
            std::lock_guard lock(m_lock);
            if (std::chrono::steady_clock::now() - t0 >= kUpdatePeriod || m_updateRequested) {
                if (!m_updateRequested && m_settings.dynamicUpdate()) {
                    SetFilterTimeText(m_settings.EndTime, OleDateTime::now());
                    m_filter = std::make_unique<TLXSampleFilter>(m_settings);
                }
                m_updateRequested = false;
                if (!m_filter)
                    m_filter = std::make_unique<TLXSampleFilter>(m_settings);
                goOn = OnePass() && m_settings.dynamicUpdate();
                t0 = std::chrono::steady_clock::now();
            }
        }
        if (!goOn || m_stop.waitFor(kPassInterval))
            break;
    }
}

msg::LRESULT TLXSampleAnalysis::onMessage(msg::UINT message, msg::WPARAM wParam) {
    switch (message) {
    case kNewRowMessage: {
        std::unique_ptr<CUpdateData> row;
        if (!m_pendingRows.Take(row))
            return 0;
        if (m_view)
            m_view->AddRows(row->cells, row->time, row->window);
        return 1;
    }
    case kStatusTextMessage:
        if (m_frame.statusBar() && wParam < m_labels.size())
            m_frame.statusBar()->SetPaneText(0, m_labels[wParam]);
        return 1;
    case kNoDataMessage: {
        ui::MessageBeep(ui::MB_OK);
        std::wstring text = TLXAnalysisString(kNoData);
        if (const std::size_t at = text.find(L"%1"); at != std::wstring::npos)
            text.replace(at, 2, m_name);
        ui::AfxMessageBox(text, ui::MB_OK);
        return 1;
    }
    default:
        return 0;
    }
}
