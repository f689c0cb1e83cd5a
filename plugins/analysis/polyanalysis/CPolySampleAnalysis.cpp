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

#include <thread>

namespace ui = platform::ui;

CPolySampleAnalysis::CPolySampleAnalysis(std::wstring type, std::wstring name)
    : CReportModule(std::move(type), std::move(name), PolyAnalysisModule(),
                    {kIdleText, kReadingText, kNoDataText, kSaveQuestionText}) {}

CPolySampleAnalysis::~CPolySampleAnalysis() {
    stopWorker();
}

CReportModule::Window CPolySampleAnalysis::FilterWindow() {
    return {m_settings.dynamicUpdate(), m_settings.hidePreviousSamples(), m_settings.TimeWindow, m_settings.StartTime,
            m_settings.EndTime};
}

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
    ArrayOfSamples rows;
    try {
        RetrieveAllSamples(*GetSampleArchive(), POLYREPORT::PolySamplesQuery(m_settings), rows);
    } catch (ArchiveException& error) {
        Report(error);
        rows.RemoveAll();
    }
    const bool dynamic = m_settings.dynamicUpdate();
    if (rows.GetSize() == 0 && !dynamic)
        PostNoData();
    for (int i = 0; i < rows.GetSize(); ++i) {
        if (stopping())
            return false;
        const Sample& row = *rows[i];
        const std::wstring key = row.sampleGuid.toString();
        if (dynamic && AlreadyShown(row.timestamp, key))
            continue;
        PostRow(POLYREPORT::BuildRow(row, columns(), m_settings));
        if (dynamic)
            MarkShown(row.timestamp, key);
        std::this_thread::yield();
    }
    PostStatus(kIdleText);
    if (dynamic)
        RestartWindowAtLastShown();
    return true;
}

bool CPolySampleAnalysis::RunConfigurationSheet() {
    return RunPolyConfigSheet(m_settings);
}

Action* CPolySampleAnalysis::NewConfigAction() {
    return new PSAConfigAction(*this);
}

PSAConfigAction::PSAConfigAction(CPolySampleAnalysis& analysis)
    : ConfigAction([&analysis] {
          ui::ResourceModuleScope resources(PolyAnalysisModule());
          return analysis.Configure();
      }) {}
