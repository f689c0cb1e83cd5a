#pragma once

// What an instrument tells about a tray run beyond ViscometerInstrument, for the records the main
// program stores of it (a tray aborted when the program or the session ends) and for showing them,
// and whether a run goes on that its user may not abort just now.
// Optional: the main program finds it on an instrument by dynamic_cast; an instrument without it
// gives the tray's name and no sample. Called on the GUI thread while the instrument lives.

#include "appcore/instruments/ViscometerInstrument.h"
#include "platform/system/Export.h"

#include <string>

class ExceptionInfo;

class ORVANTA_EXPORT TrayRunDetails {
public:
    // Enters the stored name of the tray's tube, and the position (from 1) and ID of the sample
    // under way on the tray, into the record; what the instrument does not know stays as it is.
    // tray: the instrument's own tray number, from 0. Before the run is aborted: an abort empties it.
    virtual void describeTrayRun(int tray, ExceptionInfo& record) = 0;
    // A stored tube name as the user reads it in the current language.
    virtual std::wstring shownTubeName(const std::wstring& stored) { return stored; }
    // True while a run (tray or wash) of the tray goes on, also where its user may not abort it just
    // now (its motors move). tray: the instrument's own tray number.
    virtual bool trayHoldsRun(int) { return false; }

protected:
    ~TrayRunDetails() = default;
};

// A tray run that the end of the program, or of the window that watches it, must abort: the user's
// Abort may wait for the motors, but the run's watcher and its record go now.
inline bool trayRunUnderWay(ViscometerInstrument& instrument, int tray) {
    if (instrument.trayAvailableToAbort(tray))
        return true;
    auto* details = dynamic_cast<TrayRunDetails*>(&instrument);
    return details && details->trayHoldsRun(tray);
}
