// An instrument module for the test that ends the built program with a signal: one group with one
// instrument whose tray 0 runs from the start until it is aborted. Aborting the tray reports an
// error marked for the Errors table, as an instrument's aborted run does; the module's CleanUp
// leaves a file in the data folder. "tray-running" in the data folder tells the test that the run
// has begun. With ORVANTA_SESSION_SEARCH_HOLDS set, the module's search goes on until it is asked to
// stop, so the session ends before the program has taken the group over.

#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/SearchStop.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "forwarders/EntryPointForwarders.h"
#include "platform/system/Export.h"
#include "platform/system/Paths.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/InvalidException.h"

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

constexpr wchar_t kAbortedReason[] = L"Tray 1 aborted at the end of the session";

void touch(const char* name) {
    std::ofstream(platform::paths::dataFolder() / name) << "1\n";
}

class SessionInstrument : public ViscometerInstrument {
public:
    SessionInstrument() {
        m_run = std::thread([this] {
            touch("tray-running");
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_aborted; });
            ExceptionInfo info;
            info.source = this;
            info.reason = kAbortedReason;
            info.tray = 0;
            info.archived = true;
            info.instrumentType = L"TLX62";
            ActionException error(info);
            lock.unlock();
            GetInstrumentManager()->reportError(&error);
        });
    }
    ~SessionInstrument() override { abortTray(0); }

    // Returns once the run has ended and reported its end.
    void abortTray(int) override {
        {
            std::lock_guard lock(m_mutex);
            m_aborted = true;
        }
        m_changed.notify_all();
        if (m_run.joinable())
            m_run.join();
    }
    bool trayAvailableToAbort(int tray) override {
        std::lock_guard lock(m_mutex);
        return tray == 0 && !m_aborted;
    }
    int getTrayCount() override { return 1; }
    std::wstring getType() override { return L"TLX62"; }
    std::wstring getDisplayName() override { return L"TLX-1"; }
    std::wstring getName() override { return {}; }

    void executeTray(int, TrayWatcher*) override {}
    Action* createActionByName(std::wstring) override { return nullptr; }
    Action* createAction(int) override { return nullptr; }
    Action* createConfigAction(int) override { return nullptr; }
    Action* createSampleAction(int) override { return nullptr; }
    Action* createServiceAction(int) override { return nullptr; }
    std::wstring saveTray() override { return {}; }
    void* getTrayRecord(int) override { return nullptr; }
    std::wstring getTrayName(int) override { return L"1"; }
    std::wstring getSettingsName() override { return {}; }
    void pauseTray(int, bool) override {}
    bool getTubeFlag(int) override { return false; }
    void resumeTray(int) override {}
    void loadTray(int, std::wstring) override {}
    void setName(std::wstring) override {}
    void setSettingsName(std::wstring) override {}
    int connect() override { return 0; }
    bool trayAvailableToPause(int) override { return false; }
    bool trayAvailableToResume(int) override { return false; }
    bool trayAvailableToRun(int) override { return false; }
    void washTray(int, TrayWatcher*) override {}

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_aborted = false;
    std::thread m_run;
};

class SessionGroup : public ViscometerGroup {
public:
    SessionInstrument m_instrument;

    ViscometerInstrument* getInstrumentForTray(int tray) override { return tray == 0 ? &m_instrument : nullptr; }
    int getMaxTrayCount() override { return 1; }
    int getMaxViscometerCount() override { return 1; }
    int getViscometerCount() override { return 1; }
    ViscometerInstrument* getViscometerInstrument(int position) override {
        if (position != 0)
            throw InvalidException();
        return &m_instrument;
    }
    std::wstring getPort() override { return L"COM1"; }
    std::wstring getType() override { return L"TLX62"; }
    bool usesTrays() override { return true; }

    void abortTrays() override {}
    void executeTrays(TrayWatcher*) override {}
    CChildFrame* getFrame() override { return nullptr; }
    std::wstring getHelpName() override { return {}; }
    bool hide() override { return true; }
    void pauseTrays() override {}
    void searchForInstruments() override {}
    void restoreConfiguration() override {}
    void resumeTrays() override {}
    void saveConfiguration() override {}
    void washTrays(TrayWatcher*) override {}
    bool trayAvailableToAbort() override { return false; }
    bool trayAvailableToPause() override { return false; }
    bool trayAvailableToResume() override { return false; }
    bool trayAvailableToRun() override { return false; }
    bool view(int, bool) override { return true; }
};

bool g_created = false;

} // namespace

extern "C" {

ORVANTA_EXPORT void CreateInstruments(ViscometerGroupArray** groups) {
    if (!groups || g_created)
        return;
    g_created = true;
    (*groups)->Add(new SessionGroup); // the array owns its groups
    if (std::getenv("ORVANTA_SESSION_SEARCH_HOLDS")) {
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        APPCORE::SearchStop::wait(lock, never, [] { return false; });
    }
}

ORVANTA_EXPORT void CleanUp() {
    touch("cleaned-up");
}
}
