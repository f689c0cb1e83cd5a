#pragma once

// The process-wide owner of the instrument groups, reached through GetInstrumentManager. It loads
// the instrument modules listed in the registry and lets them create their groups, hands groups and
// instruments out by index, tells its monitors when the groups change or an error is reported, and
// opens, closes, saves and restores the group windows.
//
// Threads: addMonitor, removeMonitor, reportError and notifyMonitors from any thread; the rest on
// the GUI thread. The modules' CreateInstruments run on the GUI thread under pollForInstruments and,
// under beginInstrumentSearch, each on a search thread of its own, side by side. The order of the
// operations is shared by separately built modules.

#include "platform/system/Export.h"

class CViscoException;
class ViscometerArrayMonitor;
class ViscometerGroup;
class ViscometerInstrument;

class InstrumentManager {
public:
    // Stores the monitor in the first free entry, else appends it; returns its index, the handle.
    // The monitor is not owned, except that shutdown deletes the monitors still registered.
    virtual int addMonitor(ViscometerArrayMonitor* monitor) = 0;
    // Calls every module's CleanUp, deletes the monitors still registered and then the groups. No
    // other operation may be called afterwards.
    virtual void shutdown() = 0;
    // InvalidException when the index is negative or not below the group count.
    virtual ViscometerGroup* getGroup(int index) = 0;
    // getGroup(group)->getViscometerInstrument(position); their exceptions pass through.
    virtual ViscometerInstrument* getInstrument(int group, int position) = 0;
    // Closes the group's window; false when the window refused to close.
    virtual bool hideGroup(int index) = 0;
    // Writes the placement of the open group windows to the registry.
    virtual void saveWindowLayout() = 0;
    // Loads the modules listed in the registry, lets them create groups, notifies the monitors.
    virtual void pollForInstruments() = 0;
    // Passes the error's record to every monitor's onError; the caller keeps the exception.
    virtual void reportError(CViscoException* error) = 0;
    // Frees the entry; a handle beyond the table's end grows it.
    virtual void removeMonitor(int handle) = 0;
    // Reopens and places the group windows saved by saveWindowLayout.
    virtual void restoreWindowLayout() = 0;
    // Calls every monitor's onArrayChanged on the GUI thread: at once when called there, otherwise
    // queued to it while the call returns.
    virtual void notifyMonitors() = 0;
    // Opens or activates the group's window and records its frame.
    virtual void viewGroup(int index) = 0;

    // The twelve above are the interface the modules were built against, in its order; these follow.

    // pollForInstruments' steps on search threads of the manager: returns at once, so that the
    // program's windows paint and answer while the modules search their ports and initialise their
    // instruments. Each module's CreateInstruments runs on a thread of its own, beside the others',
    // with an array of its own (the groups known when the search began); the groups it appends are
    // handed to the GUI thread when the module calls notifyMonitors (from its search thread) and when
    // its CreateInstruments returns, whatever the other modules still search; there they join the
    // manager's groups, in the order they came, and the monitors are told. Group windows that
    // restoreWindowLayout could not open yet open as their groups come. The search's waits end when
    // stopInstrumentSearch asks them to (SearchStop.h). Nothing while a search runs. GUI thread.
    virtual void beginInstrumentSearch() = 0;
    // True from beginInstrumentSearch until the search has ended and its last groups are handed
    // over; the monitors are told once more when it turns false. GUI thread.
    virtual bool instrumentSearchRunning() = 0;
    // Asks the running search to stop (SearchStop::request) and returns at once; its end is told to
    // the monitors as above. shutdown stops and waits for it. GUI thread.
    virtual void stopInstrumentSearch() = 0;

protected:
    // The manager lives as long as the process; nobody deletes it through this interface.
    ~InstrumentManager() = default;
};

// The application core's instrument manager; the same object on every call, from any thread.
extern "C" ORVANTA_EXPORT InstrumentManager* GetInstrumentManager();
