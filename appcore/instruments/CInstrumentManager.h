#pragma once

// The instrument manager of the application core (see InstrumentManager.h). Its hidden message
// window belongs to the thread that constructs it, the GUI thread, where the monitors are told of
// changes to the groups.

#include "appcore/instruments/InstrumentManager.h"
#include "platform/system/Messages.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class CChildFrame;
class ViscometerGroupArray;

class CInstrumentManager : public InstrumentManager {
public:
    // Asks the hidden window to call the monitors' onArrayChanged.
    static constexpr platform::messages::UINT kNotifyMonitorsMessage = 38400;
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

private:
    platform::messages::LRESULT windowProc(platform::messages::UINT message);
    // Reads the module names from the registry; on failure reports it and keeps the previous list.
    void readModuleList();
    void reportRegistryError();
    // For each listed module: loads it and, when it has the export, calls invoke(function) and keeps
    // the module loaded; otherwise frees it again. Modules that do not load are skipped.
    template <class Function, class Invoke> void callEachModule(const char* exportName, Invoke invoke);
    // Runs a module's export, reporting what it throws, so that one faulty module cannot keep the
    // others from loading.
    template <class Call> void guardedModuleCall(const std::wstring& moduleName, Call call);
    void reportModuleFailure(const std::wstring& moduleName, const std::wstring& detail);
    void restoreLayoutLine(const std::wstring& line);

    ViscometerGroupArray* m_groups;
    std::vector<std::wstring> m_moduleNames; // subkey name + ".dll"
    // Recursive, as a monitor may add a monitor from inside a call on the same thread.
    std::recursive_mutex m_monitorLock;
    std::vector<ViscometerArrayMonitor*> m_monitors; // null entries are free handles
    std::map<int, CChildFrame*> m_openFrames;        // by group index; GUI thread
    std::wstring m_layoutText;                       // GUI thread
    platform::messages::Window m_window = nullptr;
};
