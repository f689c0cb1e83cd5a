#include "appcore/instruments/AbortedTrays.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/TrayTitles.h"
#include "appcore/instruments/UnwashedTubes.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "appcore/security/SecurityManager.h"
#include "platform/system/Format.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/CViscoException.h"

#include <algorithm>
#include <locale>

namespace APPCORE {

namespace {

// The tray, its group and its instrument.
constexpr unsigned kTrayAbortedString = 520;       // "Tray %s (%s, %s) aborted at the end of the session"
constexpr unsigned kPausedTrayAbortedString = 521; // "Tray %s (%s, %s), paused, aborted at the end of ..."
constexpr unsigned kTrayWindowClosedString = 526;  // "Tray %s (%s, %s) aborted: its group window was closed"
constexpr unsigned kPausedTrayWindowClosedString = 527;
constexpr unsigned kMeasurementCutString = 522;    // "The measurement of sample %s was cut off."
constexpr unsigned kWashCutString = 523;     // "Sample %s is stored, but the wash after it was cut off: ..."
constexpr unsigned kNotMeasuredString = 524; // "Samples not measured: %s."
constexpr unsigned kAllMeasuredString = 525; // "Every sample of the tray was measured."
// "Sample %s: %d of its %d stages are stored; stages not measured: %s. The tube was not washed."
constexpr unsigned kStagesCutString = 528;
constexpr unsigned kResultsWaitString = 529; // "Samples measured whose results still wait to be stored: %s."
// As 523 and 528 for a sample whose result still waits to be stored: measured, not stored.
constexpr unsigned kWashCutWaitingString = 532;
constexpr unsigned kStagesCutWaitingString = 533;

std::wstring format(unsigned id, const std::wstring& argument) {
    return platform::format::formatW(std::locale::classic(), LoadCoreString(id), argument);
}

// Calls visit(instrument, its own tray number, the group's tray number) for every tray of the
// group whose run goes on.
template <class Visit> void forEachRunUnderWay(ViscometerGroup& group, Visit visit) {
    for (int tray = 0; tray < group.getMaxTrayCount(); ++tray) {
        ViscometerInstrument* instrument = nullptr;
        try {
            instrument = group.getInstrumentForTray(tray);
        } catch (const CViscoException&) {
            instrument = nullptr;
        }
        const int trays = instrument ? instrument->getTrayCount() : 0;
        if (trays > 0 && trayRunUnderWay(*instrument, tray % trays))
            visit(*instrument, tray % trays, tray);
    }
}

} // namespace

bool groupHasRunUnderWay(ViscometerGroup& group) {
    bool running = false;
    forEachRunUnderWay(group, [&](ViscometerInstrument&, int, int) { running = true; });
    return running;
}

std::wstring trayRunCutText(ViscometerInstrument& instrument, int ownTray, ExceptionInfo& info) {
    TrayRunCut cut;
    if (auto* details = dynamic_cast<TrayRunDetails*>(&instrument))
        details->describeTrayRun(ownTray, info, cut);
    std::wstring text;
    const auto add = [&](const std::wstring& sentence) { text += L" " + sentence; };
    const bool cutWaits = std::any_of(cut.waiting.begin(), cut.waiting.end(),
                                      [&](const TrayRunCut::Sample& sample) { return sample.position == info.sample; });
    if (cut.kind == TrayRunCut::Kind::measurement)
        add(format(kMeasurementCutString, recordedSampleName(info.sample, info.sampleID)));
    else if (cut.kind == TrayRunCut::Kind::wash)
        add(format(cutWaits ? kWashCutWaitingString : kWashCutString, recordedSampleName(info.sample, info.sampleID)));
    else if (cut.kind == TrayRunCut::Kind::stages) {
        std::wstring stages;
        for (int stage = cut.stagesStored + 1; stage <= cut.stageCount; ++stage)
            stages += (stages.empty() ? L"" : L", ") + std::to_wstring(stage);
        add(platform::format::formatW(std::locale::classic(),
                                      LoadCoreString(cutWaits ? kStagesCutWaitingString : kStagesCutString),
                                      recordedSampleName(info.sample, info.sampleID), cut.stagesStored,
                                      cut.stageCount, stages));
    }
    const auto names = [](const std::vector<TrayRunCut::Sample>& list) {
        std::wstring samples;
        for (const TrayRunCut::Sample& sample : list)
            samples += (samples.empty() ? L"" : L", ") + recordedSampleName(sample.position, sample.sampleID);
        return samples;
    };
    if (!cut.notMeasured.empty())
        add(format(kNotMeasuredString, names(cut.notMeasured)));
    else if (cut.kind == TrayRunCut::Kind::none)
        add(LoadCoreString(kAllMeasuredString));
    if (!cut.waiting.empty())
        add(format(kResultsWaitString, names(cut.waiting)));
    return text;
}

ExceptionInfo abortedTrayRecord(ViscometerInstrument& instrument, const std::wstring& group,
                                const std::wstring& trayTitle, int ownTray, RunsEndedBy endedBy) {
    ExceptionInfo info;
    info.source = &instrument;
    info.instrumentType = instrument.getType();
    info.instrument = instrument.getName();
    info.tray = ownTray + 1;
    info.tubeID = instrument.getTrayName(ownTray);
    const std::wstring details = trayRunCutText(instrument, ownTray, info);
    // A paused tray is told apart: its sample was waiting, not being measured.
    const bool paused = instrument.trayAvailableToResume(ownTray);
    const bool closed = endedBy == RunsEndedBy::windowClosed;
    const unsigned title = closed ? (paused ? kPausedTrayWindowClosedString : kTrayWindowClosedString)
                                  : (paused ? kPausedTrayAbortedString : kTrayAbortedString);
    // The instrument as the error monitor bar names it; by its display name when it has no name.
    const std::wstring instrumentName =
        info.instrument.empty() ? instrument.getDisplayName() : info.instrument;
    const std::wstring reason = platform::format::formatW(std::locale::classic(), LoadCoreString(title), trayTitle,
                                                          group, instrumentName);
    info.reason = details.empty() ? reason : reason + L"." + details;
    if (SecurityManager* security = GetSecurityManager())
        info.technician = security->getUserName();
    info.archived = true;
    return info;
}

void abortGroupRuns(ViscometerGroup& group, RunsEndedBy endedBy) {
    std::vector<std::wstring> titles;
    forEachRunUnderWay(group, [&](ViscometerInstrument& instrument, int ownTray, int groupTray) {
        if (titles.empty())
            titles = trayTitles(group, group.getMaxTrayCount());
        const std::wstring title =
            std::size_t(groupTray) < titles.size() ? titles[std::size_t(groupTray)] : L"";
        // Taken first: the abort empties the run that names the samples.
        ExceptionInfo info =
            abortedTrayRecord(instrument, group.getPort(),
                              title.empty() ? std::to_wstring(groupTray + 1) : title, ownTray, endedBy);
        instrument.abortTray(ownTray);
        // Reported at once, while the monitors are still there: the error monitor hands it to the
        // database thread, which writes what it was handed before the program ends.
        ActionException report(info);
        GetInstrumentManager()->reportError(&report);
    });
}

} // namespace APPCORE

extern "C" bool GroupHasRunUnderWay(ViscometerGroup& group) {
    return APPCORE::groupHasRunUnderWay(group);
}

extern "C" void AbortGroupRuns(ViscometerGroup& group) {
    APPCORE::abortGroupRuns(group);
}
