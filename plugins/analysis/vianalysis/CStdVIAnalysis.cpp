/*
 * Serves the base class CReportModule with the settings, columns and passes of the VI report.
 * RunPass reads the linked pairs that m_settings selects, has VIREPORT::BuildRow turn each one
 * into a row for the current columns, and posts rows and status texts. A pair that can't be
 * reported is noted in m_leftOut and the pass goes on; an archive failure or a stop request ends
 * it with false.
 */
#include "plugins/analysis/vianalysis/CStdVIAnalysis.h"

#include "plugins/analysis/vianalysis/CVIConfigSheet.h"
#include "plugins/analysis/vianalysis/StdVIConfigAction.h"
#include "plugins/analysis/vianalysis/VIAnalysisResources.h"
#include "plugins/analysis/vianalysis/VIReport.h"
#include "plugins/framework/AnalysisException.h"
#include "plugins/framework/SampleFilters.h"
#include "plugins/framework/VIPairs.h"

#include "appcore/database/SampleArchive.h"
#include "viscocommon/ArchiveException.h"

#include <thread>

CStdVIAnalysis::CStdVIAnalysis(std::wstring type, std::wstring name)
    : CReportModule(std::move(type), std::move(name), VIAnalysisModule(),
                    {kIdleText, kReadingText, kNoDataText, kSaveQuestionText}) {}

CStdVIAnalysis::~CStdVIAnalysis() {
    // The worker's passes use m_settings, m_leftOut and this class's overrides, so it must end
    // before those members are destroyed; the base destructor would run too late.
    stopWorker();
}

CReportModule::Window CStdVIAnalysis::FilterWindow() {
    return {m_settings.dynamicUpdate(), m_settings.hidePreviousSamples(), m_settings.TimeWindow, m_settings.StartTime,
            m_settings.EndTime};
}

std::optional<OleDateTime> CStdVIAnalysis::FirstStoredTime() {
    return FirstStoredSampleTime(*GetSampleArchive());
}

bool CStdVIAnalysis::BuildColumns(ArrayOfDataTypeInfo& columns) {
    VIREPORT::BuildColumns(m_settings, columns);
    return true;
}

bool CStdVIAnalysis::RunPass() {
    PostStatus(kReadingText);
    const bool dynamic = m_settings.dynamicUpdate();
    // Each pair is read with its link: never rows that merely share a position in two lists.
    const VIPairSelection selection{m_settings.StartTime, m_settings.EndTime, dynamic,
                                    m_settings.Instruments, m_settings.Tubes, m_settings.Technicians,
                                    m_settings.SampleIds};
    // The table shows the window's pairs afresh: what was left out before is not in it.
    if (!dynamic || !FollowingPairs())
        m_leftOut.countAnew();
    std::vector<VIPair> pairs;
    try {
        pairs = ReadPassPairs(selection);
    } catch (ArchiveException& error) {
        Report(error);
        return false;
    }
    // A stop can arrive during the read; it is tested again before each row, so a long window
    // doesn't hold up the stop.
    if (stopping())
        return false;
    // Only a fixed window reports that it has no data; a moving one may still find pairs at a
    // later pass.
    if (!dynamic && pairs.empty())
        PostNoData();
    for (const VIPair& pair : pairs) {
        if (stopping())
            return false;
        try {
            PostRow(VIREPORT::BuildRow(*pair.low, *pair.high, m_settings, columns(), GetType()));
        } catch (VIPairLeftOut& error) {
            // Named once, not at every pass that reads the window again.
            if (m_leftOut.leaveOut(VIPairIdentity(pair), error.fault()))
                Report(error);
        }
        std::this_thread::yield();
    }
    PostStatusText(m_leftOut.statusText(true));
    // Reached only once the loop has handled each pair: a failed or stopped pass has returned
    // before this.
    if (dynamic)
        PairsShown();
    return true;
}

bool CStdVIAnalysis::RunConfigurationSheet() {
    return RunVIConfigSheet(m_settings);
}

Action* CStdVIAnalysis::NewConfigAction() {
    return new StdVIConfigAction(*this);
}
