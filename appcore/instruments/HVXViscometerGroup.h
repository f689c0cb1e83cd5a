#pragma once

// The base of the instrument modules' groups: the tray table that maps the group's trays to its
// instruments, the availability tests, the tray operations that ask the user which trays to act on
// ("Select Trays"), and the group window with its views and status bar.
//
// Group tray t belongs to instrument position t / k, k the trays per instrument; the table has
// getMaxTrayCount() = k * getMaxViscometerCount() entries. A module's CreateInstruments builds a
// group (constructor, Initialize, one AddInstrument per instrument) and appends it to the instrument
// manager's array, which deletes it at shutdown. The derived destructor calls CleanUp first.
//
// Threads: the tray table, the instrument list and the frame pointer are guarded by the group lock;
// instruments may call back into the group from their threads. The dialogs and the window run on the
// GUI thread; the tray operations do not hold the lock while a picker is open.

#include "appcore/instruments/ViscometerArray.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "platform/system/Export.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CChildFrame;

namespace platform::ui {
class CControlBar;
class CView;
} // namespace platform::ui

namespace APPCORE {

class TrayPicker;

class ORVANTA_EXPORT HVXViscometerGroup : public ViscometerGroup {
public:
    ~HVXViscometerGroup() override;

    void abortTrays() override;
    void executeTrays(TrayWatcher* watcher) override;
    // Null when the group has no open window.
    CChildFrame* getFrame() override;
    ViscometerInstrument* getInstrumentForTray(int tray) override;
    int getMaxTrayCount() override;
    int getMaxViscometerCount() override;
    std::wstring getPort() override;
    int getViscometerCount() override;
    ViscometerInstrument* getViscometerInstrument(int position) override;
    // Asks the window's active view; false when it refused to close.
    bool hide() override;
    void pauseTrays() override;
    void resumeTrays() override;
    void washTrays(TrayWatcher* watcher) override;
    bool trayAvailableToAbort() override;
    bool trayAvailableToPause() override;
    bool trayAvailableToResume() override;
    bool trayAvailableToRun() override;
    // Activates the open window (true), or builds it and returns false; create is not consulted. A
    // program without an MDI main window gets no window (false, getFrame() stays null).
    bool view(int groupIndex, bool create) override;

protected:
    // Frame null, no instruments, an empty tray table.
    HVXViscometerGroup(std::wstring port, int maxViscometerCount, int traysPerInstrument);

    // Sizes the tray table to getMaxTrayCount() empty entries; called before AddInstrument.
    void Initialize();
    // Places the instrument (which the group takes over) on the trays of position 1 ... 4 when that
    // block is free and within the table, else on the first free block; with no free block it gets no
    // trays but is still kept.
    virtual void AddInstrument(ViscometerInstrument* instrument, int position);
    // Aborts every tray that can be aborted and empties the tray table.
    void CleanUp();
    // For a group whose window aborts its trays when it closes: the window's destruction, however it
    // comes (with the main window's, say), aborts them too, before the window goes, since the runs
    // started from it tell it of their progress. Called once the window is made.
    void AbortTraysWithWindow();
    int TraysPerInstrument() const { return m_traysPerInstrument; }

public:
    // A new view for the group's window, not yet created; the window takes it over.
    virtual platform::ui::CView* createMainView() = 0;
    // A second view, or null.
    virtual platform::ui::CView* createSecondView() = 0;
    // A created bar (a TrayStatusBar) for the frame, which takes it over; or null.
    virtual platform::ui::CControlBar* createStatusBar(CChildFrame* frame, platform::ui::CView* mainView) = 0;

private:
    // The instrument of the tray and its own number for the tray; false for an empty or unknown tray.
    bool instrumentTray(int tray, ViscometerInstrument*& instrument, int& ownTray);
    // Runs the picker with the core's resources; false when it was not ended with OK.
    static bool runPicker(TrayPicker& picker);
    // Runs the picker; when it ends with OK, calls act(instrument, tray, ownTray) for each chosen tray
    // that has an instrument with trays.
    template <class Act> void actOnPickedTrays(TrayPicker& picker, Act act);
    template <class Test> bool anyTray(Test test);
    // The frame while it exists; forgets it when it has gone.
    CChildFrame* liveFrame();
    // Aborts every tray that can be aborted, with no group lock held.
    void abortRunningTrays();

    std::wstring m_port;
    int m_maxViscometerCount;
    int m_traysPerInstrument;
    std::recursive_mutex m_lock; // re-entered by instruments that call back from within a group call
    CChildFrame* m_frame = nullptr;
    std::weak_ptr<const void> m_frameLifetime;
    ViscometerArray m_instruments;                  // in the order added; owns them
    std::vector<ViscometerInstrument*> m_trayTable; // one entry per group tray; refers, does not own
};

} // namespace APPCORE
