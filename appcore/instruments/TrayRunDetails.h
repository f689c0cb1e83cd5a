#pragma once

// What an instrument tells about a tray run beyond ViscometerInstrument, for the records the main
// program stores of it (a tray aborted when the program or the session ends) and for showing them,
// and whether a run goes on that its user may not abort just now.
// Optional: the main program finds it on an instrument by dynamic_cast; an instrument without it
// gives the tray's name and no sample. Called on the GUI thread while the instrument lives.

#include "appcore/instruments/ViscometerInstrument.h"
#include "platform/system/Export.h"

#include <string>
#include <vector>

class ExceptionInfo;

// What an abort of a tray's run cuts off, as its instrument tells it.
struct TrayRunCut {
    enum class Kind {
        unknown,     // the instrument does not tell
        none,        // the run was between samples: the sample before is stored and its tube washed
        measurement, // the measurement of the record's sample: nothing of it is stored
        wash,        // the wash after the record's sample: its row is stored (or waits to be, when
                     // it is among `waiting`), the tube not washed
        stages,      // the record's sample, measured in stages, has stagesStored of its stageCount
                     // stored, the others not measured; the tube not washed
    };
    struct Sample {
        int position = 0; // from 1
        std::wstring sampleID;
    };
    Kind kind = Kind::unknown;
    int stagesStored = 0; // Kind::stages
    int stageCount = 0;
    // The tray's samples that the run has not measured (not begun, or begun and refused), in order;
    // not the one cut off in its measurement.
    std::vector<Sample> notMeasured;
    // The tray's samples that are measured but whose rows still wait to be stored (the database
    // refuses rows for now), in order.
    std::vector<Sample> waiting;
};

class ORVANTA_EXPORT TrayRunDetails {
public:
    // Enters the stored name of the tray's tube into the record and tells what an abort of the
    // tray's run cuts off: for a measurement or a wash cut off, the sample's position (from 1) and
    // ID go into the record. What the instrument does not know stays as it is. tray: the
    // instrument's own tray number, from 0. Before the run is aborted: an abort empties it.
    virtual void describeTrayRun(int tray, ExceptionInfo& record, TrayRunCut& cut) = 0;
    // A stored tube name as the user reads it in the current language.
    virtual std::wstring shownTubeName(const std::wstring& stored) { return stored; }
    // True while a run (tray or wash) of the tray goes on, also where its user may not abort it just
    // now (its motors move). tray: the instrument's own tray number.
    virtual bool trayHoldsRun(int) { return false; }
    // The port (or connection) the instrument was found on and its address there ("COM3:1"): what
    // tells it from every other instrument, whatever it is named. Empty when it cannot tell.
    virtual std::wstring instrumentLocation() { return {}; }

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
