/*
 * Carries the user from stored settings to an open report. Configure edits the settings and ends
 * in SelectSamples, which builds the query and the columns and then shows a modal dialog that
 * reads both and fills m_selected; the report view works from those same samples. OpenView runs
 * SelectSamples itself when no selection was confirmed, then creates the frame and the view.
 * m_report ties analysis and view together: whichever goes first must cut the tie, or the other
 * would call into a destroyed object. closeAnalysis may end this object's life, so its callers
 * here touch no member afterwards.
 */
#include "plugins/analysis/ivanalysis/CIntrinsicSampleAnalysis.h"

#include "plugins/analysis/ivanalysis/CIntrinsicReportVw.h"
#include "plugins/analysis/ivanalysis/CSampleSelectVw.h"
#include "plugins/analysis/ivanalysis/IVResources.h"
#include "plugins/analysis/ivanalysis/IntrinsicSettingsSheet.h"
#include "plugins/framework/ConfigAction.h"
#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/SampleFilters.h"
#include "plugins/framework/calc/PolymerFormulas.h"

#include "appcore/analysis/AnalysisManager.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/SampleArchive.h"
#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/Action.h"
#include "appcore/instruments/InstrumentManager.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/CViscoException.h"
#include "viscocommon/InvalidException.h"

#include <cmath>
#include <cwctype>

namespace ui = platform::ui;
namespace db = platform::database;

namespace {

constexpr unsigned kFrameResource = 130;

// A function-local static, so the hook exists at its first use whatever the initialisation order.
// All analyses share it; while it is empty, closing goes to the analysis manager.
std::function<void(Analysis*)>& closeHook() {
    static std::function<void(Analysis*)> hook;
    return hook;
}

// Text of blanks alone returns early, because substr would throw for a start of npos. For a 2
// between two blanks, the first and last kept positions are both 1, so the length is 1 - 1 + 1 =
// 1.
std::wstring trimmed(const std::wstring& text) {
    const auto first = text.find_first_not_of(L" \t\r\n");
    if (first == std::wstring::npos)
        return {};
    return text.substr(first, text.find_last_not_of(L" \t\r\n") - first + 1);
}

// Text that gives no stored time becomes a default value instead of an error, so the query still
// has a value for each placeholder.
db::Value timeValue(const std::wstring& text) {
    const auto stored = StoredTimeText(text);
    return stored ? db::Value(*stored) : db::Value();
}

// The configuration action: edit runs the analysis's configuration.
class ISAConfigAction : public ConfigAction {
public:
    // The action holds the analysis by reference and must not run after the analysis is gone.
    explicit ISAConfigAction(CIntrinsicSampleAnalysis& analysis)
        : ConfigAction([&analysis] {
              ui::ResourceModuleScope resources(platform::resources::findModule("ivanalysis"));
              return analysis.Configure();
          }) {}
};

} // namespace

// The bound values follow the order of the question marks: start, end, lower and upper
// temperature. A new condition with a placeholder must add its value at the same position. The
// concentration of a polymer sample is kept in its pressure field, hence the demand for a Pressure
// above zero.
db::BoundQuery CIntrSampleFilter::BuildQuery(const CIntrinsicRunConfig& config) {
    // The temperature window as the report states it: the target ± 0.051, to two decimals.
    const auto twoDecimals = [](double value) { return std::round(value * 100.0) / 100.0; };
    // For a target of 30 the limits 29.949 and 30.051 round to 29.95 and 30.05. Both comparisons
    // are strict, so a row exactly on a limit is left out.
    db::BoundQuery query{std::string(kSampleRowsSelect) +
                             "Timestamp >= ? AND Timestamp <= ? AND \"Known Viscosity\" = -1 "
                             "AND Pressure > 0 AND \"Average Temperature\" > ? AND \"Average Temperature\" < ?",
                         {timeValue(config.StartTime), timeValue(config.EndTime),
                          twoDecimals(config.TargetTemperature - 0.051), twoDecimals(config.TargetTemperature + 0.051)}};
    // This condition binds no value, so it can be added without disturbing the order of the
    // others.
    if (!config.ShowUnsuccessful)
        query.sql += " AND \"Average Viscosity\" <> 0";
    AppendCondition(query, BuildLikeTerms("Instrument", config.Instruments));
    AppendCondition(query, BuildLikeTerms("Tray", config.Tubes));
    AppendCondition(query, BuildLikeTerms("Technician", config.Technicians));
    AppendCondition(query, BuildLikeTerms("Description", config.SampleIds));
    return query;
}

CIntrinsicSampleAnalysis::CIntrinsicSampleAnalysis(std::wstring type, std::wstring name)
    : m_type(std::move(type)), m_name(std::move(name)) {}

CIntrinsicSampleAnalysis::~CIntrinsicSampleAnalysis() {
    // A view still open no longer asks for its analysis.
    if (auto* view = dynamic_cast<CIntrinsicReportVw*>(m_report))
        view->detachAnalysis();
}

void CIntrinsicSampleAnalysis::setCloseAnalysis(std::function<void(Analysis*)> close) {
    closeHook() = std::move(close);
}

void CIntrinsicSampleAnalysis::closeAnalysis(Analysis* analysis) {
    if (closeHook())
        closeHook()(analysis);
    else
        GetAnalysisManager()->closeAnalysis(analysis);
}

SampleArchive& CIntrinsicSampleAnalysis::Archive() {
    return *GetSampleArchive();
}

Action* CIntrinsicSampleAnalysis::CreateConfigAction(int index) {
    if (index != 0)
        throw InvalidException();
    return new ISAConfigAction(*this);
}

// Appends copies, so the caller may change or keep them while UpdateColumns rebuilds m_columns.
void CIntrinsicSampleAnalysis::GetDataTypes(ArrayOfDataTypeInfo& out) {
    for (const auto& column : m_columns)
        out.push_back(std::make_unique<DataTypeInfo>(*column));
}

// The pointers are borrowed from m_selected; they must not be kept once a new selection has
// replaced its samples.
std::vector<const Sample*> CIntrinsicSampleAnalysis::selectedSampleList() const {
    std::vector<const Sample*> samples;
    for (const auto& sample : m_selected)
        samples.push_back(sample.get());
    return samples;
}

bool CIntrinsicSampleAnalysis::RunConfigurationSheet() {
    CIntrinsicSettingsSheet sheet(m_config);
    return sheet.DoModal() == ui::IDOK;
}

// The settings are compared as text before and after the sheet, so pressing OK without a change
// asks nothing. Declining to save, or a save that fails, doesn't stop the run: the edited settings
// stay in m_config and the selection uses them.
bool CIntrinsicSampleAnalysis::Configure() {
    const std::wstring before = GetConfiguration();
    if (!RunConfigurationSheet())
        return false;
    if (GetConfiguration() != before &&
        ui::AfxMessageBox(IVString(kConfigurationChanged), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES) {
        try {
            GetAnalysisArchive()->saveConfigurationAs(this);
        } catch (const ArchiveException& error) {
            ui::MessageBeep(ui::MB_ICONSTOP);
            ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
        }
    }
    return SelectSamples();
}

// The filter and the columns must be in place before the dialog opens, since it reads both while
// it initialises. True means that m_selected holds a confirmed choice.
bool CIntrinsicSampleAnalysis::SelectSamples() {
    ui::ResourceModuleScope resources(platform::resources::findModule("ivanalysis"));
    // A range never chosen reads what the date page would show: the rows stored so far.
    CIntrinsicRunConfig read = m_config;
    // Only the copy is filled in. m_config keeps its range unset, so the saved configuration
    // doesn't freeze today's range and a later selection works it out again.
    FillUnsetSampleRange(read);
    m_filter = std::make_unique<CIntrSampleFilter>(CIntrSampleFilter::BuildQuery(read));
    try {
        UpdateColumns();
    } catch (const ColumnLanguageMismatch&) {
        // GetCellValue has already shown the message; the selected samples are still untouched at
        // this point.
        return false;
    }
    // The report keeps its samples until a new selection is confirmed.
    ArrayOfSamples previous = std::move(m_selected);
    m_selected = ArrayOfSamples();
    CSampleSelectVw dialog(*this);
    if (dialog.DoModal() == ui::IDOK) {
        // An open report is recomputed from the new samples straight away, while a first selection
        // has no view yet and OpenView creates it afterwards.
        if (m_report)
            m_report->RebuildTable();
        m_samplesSelected = true;
        return true;
    }
    m_selected = std::move(previous);
    // Without a report, a cancelled selection leaves the analysis with nothing to show, so it is
    // closed. With one open, the restored samples go on serving it.
    if (!m_report)
        closeAnalysis(this);
    return false;
}

void CIntrinsicSampleAnalysis::UpdateColumns() {
    m_columns.clear();
    const std::wstring& items = m_config.ReportItems;
    // Each item stands between square brackets, and text outside them is ignored. The search
    // resumes after the closing bracket; an item that is never closed ends the list.
    for (std::size_t open = items.find(L'['); open != std::wstring::npos; open = items.find(L'[', open + 1)) {
        const std::size_t close = items.find(L']', open + 1);
        if (close == std::wstring::npos)
            break;
        AddReportColumn(items.substr(open + 1, close - open - 1));
        open = close;
    }
}

// An item reads name, precision, significant flag, units. Only the first three commas separate, so
// further commas stay in the units. With precision 2 and flag 0 a numeric column gets the format
// %6.2f; with precision 3 and flag 1 it gets %#7.3g.
void CIntrinsicSampleAnalysis::AddReportColumn(const std::wstring& item) {
    std::vector<std::wstring> parts;
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t comma = item.find(L',', from);
        if (comma == std::wstring::npos)
            return; // fewer than three commas: no column
        parts.push_back(trimmed(item.substr(from, comma - from)));
        from = comma + 1;
    }
    parts.push_back(trimmed(item.substr(from)));
    const std::wstring& name = parts[0];
    // Text that is no number counts as precision 0, which gives the width 4.
    const long precision = std::wcstol(parts[1].c_str(), nullptr, 10);
    const bool significant = !parts[2].empty() && std::wcstol(parts[2].c_str(), nullptr, 10) != 0;

    std::wstring format;
    const auto is = [&](std::initializer_list<unsigned> columns) {
        for (unsigned column : columns) {
            if (name == IVColumnName(column))
                return true;
        }
        return false;
    };
    if (is({kSampleIdColumn, kTechnicianColumn, kInstrumentColumn, kInstrumentTypeColumn, kTubeColumn}))
        format = L"%s";
    else if (is({kDateColumn}))
        format = L"%x";
    else if (is({kTimeColumn}))
        format = L"%H:%M:%S";
    else if (is({kTrayColumn, kCupColumn, kBulbColumn}))
        format = L"%d";
    else if (is({kTempColumn, kRVColumn, kKnownRVColumn, kDensityColumn, kConcColumn, kBlankViscColumn, kT1Column,
                 kT2Column, kT3Column, kT4Column, kReducedColumn, kInherentColumn, kBillmeyerColumn, kSolCiutaColumn}))
        format = platform::format::formatW(std::locale::classic(), significant ? L"%%#%d.%dg" : L"%%%d.%df",
                                           precision + 4, precision);
    auto column = std::make_unique<DataTypeInfo>(name, parts[3], CellValue{}, format);
    // A blank sample gives the column a value of the right kind. It also tests the name: an
    // unknown one throws here, before the column is stored and before any sample is read.
    column->value = GetCellValue(*column, Sample());
    m_columns.push_back(std::move(column));
}

// Columns are recognised by their name in the current language, and whether a name is accepted
// depends on nothing else. One that passed with the blank sample in AddReportColumn therefore
// passes for each row too.
CellValue CIntrinsicSampleAnalysis::GetCellValue(const DataTypeInfo& column, const Sample& sample) const {
    const std::wstring& name = column.name;
    const auto is = [&](unsigned id) { return name == IVColumnName(id); };
    // The constants for T1 to T4 hold positions of data, not the times themselves. Position 0 is
    // valid for T1, but for the later three it means that there was no such reading, and the cell
    // stays blank.
    const auto datum = [&](double position, bool blankWhenZero) -> CellValue {
        if (blankWhenZero && position == 0)
            return std::wstring(L" ");
        const auto value = POLYCALC::DatumAt(sample, position);
        return value ? CellValue(*value) : CellValue(std::wstring(L" "));
    };
    const auto orNotAvailable = [&](double value, bool notAvailable) -> CellValue {
        return notAvailable ? CellValue(IVString(kNotAvailableString)) : CellValue(value);
    };
    if (is(kSampleIdColumn))
        return sample.description;
    if (is(kRVColumn))
        return orNotAvailable(sample.averageViscosity, sample.averageViscosity == -1);
    if (is(kTempColumn)) {
        const double t = sample.averageTemperature;
        // 30 degrees Celsius becomes 30 * 1.8 + 32 = 86.
        return column.units == IVString(kFahrenheitUnitsString) ? t * 1.8 + 32 : t;
    }
    if (is(kTimeColumn) || is(kDateColumn))
        return sample.timestamp;
    if (is(kT1Column))
        return datum(sample.constants[3], false);
    if (is(kT2Column))
        return datum(sample.constants[4], true);
    if (is(kInstrumentColumn))
        return sample.instrument;
    if (is(kTubeColumn))
        return sample.tray;
    if (is(kBulbColumn))
        return sample.bulb;
    if (name == IVString(kInvalidString))
        return std::wstring(sample.valid ? L"" : L"X");
    if (is(kTechnicianColumn))
        return sample.technician;
    if (is(kTrayColumn))
        return sample.trayPosition > 0 ? CellValue(sample.trayPosition) : CellValue(IVString(kUnknownString));
    if (is(kCupColumn))
        return sample.cup > 0 ? CellValue(sample.cup) : CellValue(IVString(kUnknownString));
    if (is(kInstrumentTypeColumn))
        return sample.instrumentType;
    if (is(kKnownRVColumn))
        return orNotAvailable(sample.constants[9], sample.constants[9] == 0);
    if (is(kDensityColumn))
        return sample.density;
    // The pressure field holds the concentration; whether it is shown depends on the viscosity,
    // where -1 stands for no result.
    if (is(kConcColumn))
        return orNotAvailable(sample.pressure, sample.averageViscosity == -1);
    if (is(kBlankViscColumn))
        return sample.constants[8];
    if (is(kT3Column))
        return datum(sample.constants[5], true);
    if (is(kT4Column))
        return datum(sample.constants[6], true);
    // A result of zero, here and for the inherent viscosity, is shown as not available.
    if (is(kReducedColumn)) {
        const double value = POLYCALC::ReducedViscosity(sample);
        return orNotAvailable(value, value == 0);
    }
    if (is(kInherentColumn)) {
        const double value = POLYCALC::InherentViscosity(sample);
        return orNotAvailable(value, value == 0);
    }
    ui::MessageBeep(ui::MB_ICONSTOP);
    ui::AfxMessageBox(IVString(kLanguageMismatchString), ui::MB_OK | ui::MB_ICONSTOP);
    throw ColumnLanguageMismatch();
}

// The cells come in the order of m_columns, the same order in which GetDataTypes lists the
// headings, so a cell's index is its list column.
ArrayOfDataTypeInfo CIntrinsicSampleAnalysis::FillRow(const Sample& sample) const {
    ArrayOfDataTypeInfo row;
    for (const auto& column : m_columns) {
        auto cell = std::make_unique<DataTypeInfo>(*column);
        cell->tag = sample.description;
        cell->value = GetCellValue(*column, sample);
        row.push_back(std::move(cell));
    }
    return row;
}

void CIntrinsicSampleAnalysis::ShowNoData() {
    ui::MessageBeep(ui::MB_ICONSTOP);
    std::wstring text = IVString(kNoDataString);
    if (const auto at = text.find(L"%1"); at != std::wstring::npos)
        text.replace(at, 2, m_name);
    ui::AfxMessageBox(text, ui::MB_OK);
}

// An instrument type already set by the source of the error is kept.
void CIntrinsicSampleAnalysis::ReportArchiveError(CViscoException& error) {
    if (error.getInfo().instrumentType.empty())
        error.getInfo().instrumentType = GetType();
    GetInstrumentManager()->reportError(&error);
}

// A view that isn't the current report is ignored. m_report is cleared before closing, so the
// destructor doesn't call back into a view that is being destroyed.
void CIntrinsicSampleAnalysis::viewDestroyed(AnalysisClient* view) {
    if (m_report != view)
        return;
    m_report = nullptr;
    closeAnalysis(this);
}

ui::CWnd* CIntrinsicSampleAnalysis::OpenView() {
    ui::ResourceModuleScope resources(platform::resources::findModule("ivanalysis"));
    ui::CWaitCursor wait;
    if (!m_samplesSelected && !SelectSamples())
        return nullptr;
    // An analysis has one report; a second request opens nothing.
    if (m_report)
        return nullptr;
    auto* frame = new CChildFrame(-1, 0, true);
    {
        // The plug-ins' shared frame resource.
        ui::ResourceModuleScope framework(FrameworkModule());
        if (!frame->LoadFrame(kFrameResource, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE)) {
            delete frame;
            return nullptr;
        }
    }
    ui::CStatusBar* status = frame->getStatusBar();
    const ui::UINT pane[] = {ui::ID_SEPARATOR};
    status->SetIndicators(pane, 1);
    status->ShowWindow(ui::SW_SHOW);
    auto* view = new CIntrinsicReportVw(*this);
    // Set before Create, so the view is already known as the report while its window comes up.
    m_report = view;
    if (!view->Create(frame)) {
        // Cleared before the frame is destroyed: viewDestroyed then ignores this view, and a
        // failed opening doesn't close the analysis.
        m_report = nullptr;
        frame->DestroyWindow();
        return nullptr;
    }
    frame->SetWindowText(WindowTitle());
    frame->setActiveView(view);
    frame->RecalcLayout();
    frame->ActivateFrame();
    return frame;
}
