/*
 * Wraps a bare text in an ExceptionInfo at level 0 under the miscellaneous type and hands it to
 * the instrument manager as an ArchiveException; an InvalidException on the way ends the report
 * silently.
 */
#include "mainprogram/GeneralReport.h"

#include "appcore/instruments/InstrumentManager.h"
#include "forwarders/EntryPointForwarders.h"
#include "mainprogram/MiscellaneousType.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

void reportOnGeneral(const std::wstring& text) {
    ExceptionInfo info;
    info.reason = text;
    info.level = 0;
    info.instrumentType = kMiscellaneousType;
    ArchiveException report(info);
    try {
        GetInstrumentManager()->reportError(&report);
    } catch (const InvalidException&) {
        // Without the core there is no monitor.
    }
}
