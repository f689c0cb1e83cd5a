#pragma once

// The end of the tray runs of a group that the program, the session or the group's window ends:
// each run that goes on (trayRunUnderWay) is aborted, and since an aborted run stores nothing of its
// own, a record marked for the Errors table is reported for it first. The record names the tray as
// its tab reads with its group and instrument, tells a paused tray apart and what ended the run (the
// session, or the group's window closed), and, as the instrument's TrayRunDetails tell it, says what
// the abort cut off (a sample in its measurement, the stages of a sample measured in stages that
// were not, or the wash after a stored one, which leaves the tube unwashed) and which samples of the
// tray were not measured. GUI thread.

#include "platform/system/Export.h"
#include "viscocommon/ExceptionInfo.h"

#include <string>

class ViscometerGroup;
class ViscometerInstrument;

namespace APPCORE {

// Whether a run of the group goes on that abortGroupRuns would end.
ORVANTA_EXPORT bool groupHasRunUnderWay(ViscometerGroup& group);

// What ends the runs: the program or the session, or the group's window while the program goes on.
enum class RunsEndedBy { session, windowClosed };

// What an end of the tray's run now cuts off and leaves, as the records of aborted trays say it:
// sentences, each after a blank ("The measurement of sample 2 (B) was cut off. Samples not measured:
// 3 (C)."); empty where the instrument does not tell. The sample cut off goes into info, as
// TrayRunDetails::describeTrayRun puts it. Taken while the run is still there, on any thread where the
// instrument's describeTrayRun may be called.
ORVANTA_EXPORT std::wstring trayRunCutText(ViscometerInstrument& instrument, int ownTray, ExceptionInfo& info);

// The record of the tray's run, taken while the run is still there. group: the group's ID, named
// with the instrument, since trays of two groups may read alike; trayTitle: the tray as its tab
// reads; ownTray: the instrument's own tray number.
ORVANTA_EXPORT ExceptionInfo abortedTrayRecord(ViscometerInstrument& instrument, const std::wstring& group,
                                               const std::wstring& trayTitle, int ownTray,
                                               RunsEndedBy endedBy = RunsEndedBy::session);

// Aborts every run of the group that goes on, each once its record is taken, and reports the
// records through the instrument manager, so that the error monitor stores them.
ORVANTA_EXPORT void abortGroupRuns(ViscometerGroup& group, RunsEndedBy endedBy = RunsEndedBy::session);

// The same for programs that reach the core only through its entry points (the main program).
constexpr const char kGroupHasRunUnderWayExport[] = "GroupHasRunUnderWay";
using GroupHasRunUnderWayFunction = bool(ViscometerGroup& group);
constexpr const char kAbortGroupRunsExport[] = "AbortGroupRuns";
using AbortGroupRunsFunction = void(ViscometerGroup& group);

} // namespace APPCORE

extern "C" ORVANTA_EXPORT bool GroupHasRunUnderWay(ViscometerGroup& group);
extern "C" ORVANTA_EXPORT void AbortGroupRuns(ViscometerGroup& group);
