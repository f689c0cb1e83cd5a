#pragma once

// An instrument as its group and the main program see it. Its group owns it (ViscometerArray).
//
// Every tray operation takes its argument modulo getTrayCount(): a group passes its group-wide tray
// number to executeTray, washTray and abortTray, and the instrument's own number to the others.
// Called from the GUI thread and from the instrument's own threads; implementations must be safe
// for both. Actions returned by the factories belong to the caller.
// The order of the operations is shared by separately built modules and must not change.

#include <string>

class Action;
class TrayWatcher;

class ViscometerInstrument {
public:
    virtual void abortTray(int tray) = 0;
    // Runs the tray's sample actions, reporting to the watcher.
    virtual void executeTray(int tray, TrayWatcher* watcher) = 0;
    // A new action whose getName() equals the name (used when saved trays are rebuilt).
    virtual Action* createActionByName(std::wstring name) = 0;
    // A new action by number from the instrument's action table.
    virtual Action* createAction(int id) = 0;
    // Entry index of the Configure menu; InvalidException past the end.
    virtual Action* createConfigAction(int index) = 0;
    virtual Action* createSampleAction(int index) = 0;
    // Entry index of the Service menu (only actions allowed at the current security level);
    // InvalidException past the end.
    virtual Action* createServiceAction(int index) = 0;
    // The instrument's settings, trays and actions as text, for the instrument archive.
    virtual std::wstring saveTray() = 0;
    // The module's per-tray record; InvalidException for a bad tray.
    virtual void* getTrayRecord(int tray) = 0;
    virtual int getTrayCount() = 0;
    virtual std::wstring getTrayName(int tray) = 0;
    // The model; stored settings are identified by their name, a full stop and this text.
    virtual std::wstring getType() = 0;
    // The name for menus and captions.
    virtual std::wstring getDisplayName() = 0;
    virtual std::wstring getName() = 0;
    // The name of the settings last saved or loaded.
    virtual std::wstring getSettingsName() = 0;
    // Pauses now (true) or after the current sample (false).
    virtual void pauseTray(int tray, bool now) = 0;
    // True while a pause after the current sample is pending on the tray.
    virtual bool getTubeFlag(int tray) = 0;
    virtual void resumeTray(int tray) = 0;
    // Restores settings from text made by saveTray; what is the set of restore flags: 8 service
    // settings, 4 instrument settings, 2 tray settings, 1 sample information.
    virtual void loadTray(int what, std::wstring text) = 0;
    virtual void setName(std::wstring name) = 0;
    virtual void setSettingsName(std::wstring name) = 0;
    // Starts communication with the instrument.
    virtual int connect() = 0;
    virtual bool trayAvailableToAbort(int tray) = 0;
    virtual bool trayAvailableToPause(int tray) = 0;
    virtual bool trayAvailableToResume(int tray) = 0;
    virtual bool trayAvailableToRun(int tray) = 0;
    virtual void washTray(int tray, TrayWatcher* watcher) = 0;
    virtual ~ViscometerInstrument() = default;
};
