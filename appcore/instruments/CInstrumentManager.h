#pragma once

// The instrument manager of the application core (see InstrumentManager.h). Its hidden message
// window belongs to the thread that constructs it, the GUI thread, where the monitors are told of
// changes to the groups.

#include "appcore/instruments/InstrumentManager.h"
#include "platform/system/Messages.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CChildFrame;
class ViscometerGroupArray;

class CInstrumentManager final : public InstrumentManager {
public:
    // Asks the hidden window to call the monitors' onArrayChanged.
    static constexpr platform::messages::UINT kNotifyMonitorsMessage = 38400;
    // Asks the hidden window to take over the groups the search has handed over (and, once the
    // search has ended, to join its threads) and then to call the monitors.
    static constexpr platform::messages::UINT kSearchHandOverMessage = 38401;
    // Under SOFTWARE\HalvexInstrument\ORVANTA\2.0 of the local machine.
    static constexpr const wchar_t* kInstrumentsKey = L"Instruments";
    static constexpr const wchar_t* kLayoutValue = L"Instrument Windows";
    // Limits of the stored layout: its length in characters and the number of lines restored.
    static constexpr std::size_t kMaxLayoutLength = 2048;
    static constexpr int kMaxLayoutLines = 39;

    CInstrumentManager();
    CInstrumentManager(const CInstrumentManager&) = delete;
    CInstrumentManager& operator=(const CInstrumentManager&) = delete;
    ~CInstrumentManager();

    int addMonitor(ViscometerArrayMonitor* monitor) override;
    void shutdown() override;
    ViscometerGroup* getGroup(int index) override;
    ViscometerInstrument* getInstrument(int group, int position) override;
    bool hideGroup(int index) override;
    void saveWindowLayout() override;
    void pollForInstruments() override;
    void reportError(CViscoException* error) override;
    void removeMonitor(int handle) override;
    void restoreWindowLayout() override;
    void notifyMonitors() override;
    void viewGroup(int index) override;
    void beginInstrumentSearch() override;
    bool instrumentSearchRunning() override;
    void stopInstrumentSearch() override;

private:
    platform::messages::LRESULT windowProc(platform::messages::UINT message);
    // Reads the module names from the registry; on failure reports it and keeps the previous list.
    void readModuleList();
    void reportRegistryError();
    // For each listed module: loads it and, when it has the export, calls visit(name, function) and
    // keeps the module loaded; otherwise frees it again. Modules that do not load are skipped.
    template <class Function, class Visit> void forEachModuleExport(const char* exportName, Visit visit);
    // forEachModuleExport, each call of invoke(function) guarded (guardedModuleCall).
    template <class Function, class Invoke> void callEachModule(const char* exportName, Invoke invoke);
    // Runs a module's export, reporting what it throws, so that one faulty module cannot keep the
    // others from loading.
    template <class Call> void guardedModuleCall(const std::wstring& moduleName, Call call);
    void reportModuleFailure(const std::wstring& moduleName, const std::wstring& detail);
    // Restores the line; false when its group does not exist (yet).
    bool restoreLayoutLine(const std::wstring& line);
    // The module calls of a poll (pollForInstruments' steps 1 to 4), createInstruments making step 3.
    void pollModules(const std::function<void()>& createInstruments);
    // One module's CreateInstruments during a search, on its own thread.
    struct ModuleSearch;
    // The search thread's step 3: each module's CreateInstruments on a thread of its own (searchModule),
    // every one of them joined before it returns.
    void searchModulesSideBySide();
    void searchModule(ModuleSearch& search);
    // A module's search thread: hands what the module (its place among the search's modules) left in
    // its array over to the GUI thread, when that changes the search's groups.
    void handOverSearchGroups(int module, const ViscometerGroupArray& groups);
    // The search thread, at its end: tells the GUI thread the search is over.
    void handOverSearchEnd();
    // GUI thread: makes the manager's groups those last handed over; false when nothing was.
    bool takeHandedGroups();
    // GUI thread: takes over the handed groups, joins an ended search, restores the layout lines
    // waiting for them, tells the monitors.
    void takeOverSearchGroups();
    // Joins the search thread and takes over what it left; GUI thread.
    void endSearch();
    ViscometerGroupArray* m_groups;
    std::vector<std::wstring> m_moduleNames; // subkey name + ".dll"
    // Recursive, as a monitor may add a monitor from inside a call on the same thread.
    std::recursive_mutex m_monitorLock;
    std::vector<ViscometerArrayMonitor*> m_monitors; // null entries are free handles
    std::map<int, CChildFrame*> m_openFrames;        // by group index; GUI thread
    std::wstring m_layoutText;                       // GUI thread
    platform::messages::Window m_window = nullptr;
    // A notice queued to the window and not yet handled: the notices of other threads that come
    // meanwhile ride on it, so that a burst of them costs the GUI thread one round of the monitors.
    std::atomic<bool> m_notifyQueued{false};

    // The search (beginInstrumentSearch). Each module is given an array of its own holding the
    // groups known when the search began, and appends its groups there; the snapshot holds the known
    // groups no module took out, then the others the modules keep, in the order they came.
    std::thread m_searchThread;                        // GUI thread; joins the modules' threads
    bool m_searchRunning = false;                      // GUI thread
    std::mutex m_handOverLock;                         // guards the six below
    std::vector<ViscometerGroup*> m_searchKnown;       // the groups when the search began
    std::vector<ViscometerGroup*> m_searchArrivals;    // the others the modules handed over, in order
    std::map<int, std::vector<ViscometerGroup*>> m_moduleGroups; // what each module last left
    std::vector<ViscometerGroup*> m_searchSnapshot;    // the search's groups as last handed over
    bool m_snapshotChanged = false;                    // handed over, not yet taken over
    bool m_searchEnded = false;
    std::vector<std::wstring> m_waitingLayoutLines;    // GUI thread: lines whose group has not come yet
};
