/*
 * Fills the polymer report from stored samples. A pass queries the samples that match the
 * settings, builds a row for each and posts it, checking between rows whether it should stop. The
 * same settings record feeds the filter window, the columns and the rows, and the configuration
 * sheet edits it.
 */
#include "plugins/analysis/polyanalysis/CPolySampleAnalysis.h"

#include "plugins/analysis/polyanalysis/CPolyConfigSheet.h"
#include "plugins/analysis/polyanalysis/PolyAnalysisResources.h"
#include "plugins/analysis/polyanalysis/PolyReport.h"
#include "plugins/framework/SampleFilters.h"

#include "appcore/database/ArrayOfSamples.h"
#include "appcore/database/SampleArchive.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ResourceModuleScope.h"
#include "viscocommon/ArchiveException.h"

#include <cstdint>
#include <optional>
#include <thread>

namespace db = platform::database;

namespace ui = platform::ui;

CPolySampleAnalysis::CPolySampleAnalysis(std::wstring type, std::wstring name)
    : CReportModule(std::move(type), std::move(name), PolyAnalysisModule(),
                    {kIdleText, kReadingText, kNoDataText, kSaveQuestionText}) {}

// The worker is stopped here because a pass uses m_settings and this class's overrides, which are
// gone once the base destructor runs.
CPolySampleAnalysis::~CPolySampleAnalysis() {
    stopWorker();
}

CReportModule::Window CPolySampleAnalysis::FilterWindow() {
    return {m_settings.dynamicUpdate(), m_settings.hidePreviousSamples(), m_settings.TimeWindow, m_settings.StartTime,
            m_settings.EndTime};
}

// An unknown column in the item list ends in a beep, a message and false; that exception does not
// reach the caller.
bool CPolySampleAnalysis::BuildColumns(ArrayOfDataTypeInfo& columns) {
    try {
        POLYREPORT::BuildColumns(m_settings.ReportItems, columns);
        return true;
    } catch (const POLYREPORT::UnknownColumn&) {
        ui::MessageBeep(ui::MB_ICONERROR);
        ui::AfxMessageBox(PolyAnalysisString(kLanguageText), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
}

bool CPolySampleAnalysis::RunPass() {
    PostStatus(kReadingText);
    const bool dynamic = m_settings.dynamicUpdate();
    ArrayOfSamples rows;
    std::optional<std::int64_t> newest; // set once the rows were read
    try {
        newest = ReadPassSamples(
            dynamic, TimeWindowOf(m_settings.StartTime, m_settings.EndTime),
            [this](const db::BoundQuery& terms) { return POLYREPORT::PolySamplesQuery(m_settings, terms); },
            rows);
    } catch (ArchiveException& error) {
        Report(error);
        // Rows read before the failure are dropped, so a failed pass shows no partial report.
        rows.RemoveAll();
    }
    // An empty dynamic pass stays silent; only a one-time report announces that there is no data.
    if (rows.GetSize() == 0 && !dynamic)
        PostNoData();
    for (int i = 0; i < rows.GetSize(); ++i) {
        // Stopping skips PassShown below, so a half-posted pass is not recorded as shown.
        if (stopping())
            return false;
        PostRow(POLYREPORT::BuildRow(*rows[i], columns(), m_settings));
        std::this_thread::yield();
    }
    PostStatus(kIdleText);
    // Reached after every row was posted. A failed read leaves newest empty, and nothing is
    // recorded then either.
    if (dynamic && newest)
        PassShown(*newest);
    return true;
}

bool CPolySampleAnalysis::RunConfigurationSheet() {
    return RunPolyConfigSheet(m_settings);
}

Action* CPolySampleAnalysis::NewConfigAction() {
    return new PSAConfigAction(*this);
}

// The action keeps a reference to the analysis, which must outlive it. The resource scope covers
// the whole Configure call.
PSAConfigAction::PSAConfigAction(CPolySampleAnalysis& analysis)
    : ConfigAction([&analysis] {
          ui::ResourceModuleScope resources(PolyAnalysisModule());
          return analysis.Configure();
      }) {}
