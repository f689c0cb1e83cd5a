#pragma once

// An instrument group: the instruments on one port, as the instrument manager, the main program and
// the group dialogs see them. The instrument manager owns the groups (ViscometerGroupArray).
//
// Groups number their trays 0 ... getMaxTrayCount() - 1, filled instrument after instrument.
// Lists are walked by index from 0 until an operation throws InvalidException.
// The order of the operations is shared by separately built modules and must not change.

#include <string>

class CChildFrame;
class TrayWatcher;
class ViscometerInstrument;

class ViscometerGroup {
public:
    // Asks the user which trays to abort and aborts them.
    virtual void abortTrays() = 0;
    // Asks which trays to run and starts them, reporting to the watcher.
    virtual void executeTrays(TrayWatcher* watcher) = 0;
    // The group's open MDI child frame; null when none.
    virtual CChildFrame* getFrame() = 0;
    // Not empty when the module offers help for the group.
    virtual std::wstring getHelpName() = 0;
    // The instrument holding the group tray, null for an empty position; InvalidException outside
    // 0 ... getMaxTrayCount() - 1.
    virtual ViscometerInstrument* getInstrumentForTray(int tray) = 0;
    virtual int getMaxTrayCount() = 0;
    virtual int getMaxViscometerCount() = 0;
    // The port the group's instruments are on.
    virtual std::wstring getPort() = 0;
    // The instrument model of the group.
    virtual std::wstring getType() = 0;
    // The group choosers list only groups that answer true.
    virtual bool usesTrays() = 0;
    virtual int getViscometerCount() = 0;
    // InvalidException past the last position, ActionException for an empty position.
    virtual ViscometerInstrument* getViscometerInstrument(int position) = 0;
    // Closes the group's frame; false when the frame refused to close.
    virtual bool hide() = 0;
    // Asks which trays to pause, now or after the current sample.
    virtual void pauseTrays() = 0;
    // Probes the group's port for instruments.
    virtual void searchForInstruments() = 0;
    virtual void restoreConfiguration() = 0;
    // Asks which paused trays to resume.
    virtual void resumeTrays() = 0;
    virtual void saveConfiguration() = 0;
    // Asks which trays to wash and starts the washes.
    virtual void washTrays(TrayWatcher* watcher) = 0;
    virtual bool trayAvailableToAbort() = 0;
    virtual bool trayAvailableToPause() = 0;
    virtual bool trayAvailableToResume() = 0;
    virtual bool trayAvailableToRun() = 0;
    // Activates the group's frame when it is open (true); otherwise builds it and returns false.
    virtual bool view(int groupIndex, bool create) = 0;
    virtual ~ViscometerGroup() = default;
};
