#pragma once

// The VI matching pseudo-instrument. Instead of driving hardware it runs a worker thread that, 30
// seconds after the end of its previous run, pairs the unpaired low- and high-temperature rows of
// each VI domain in the Samples table (ViMatcher), while the program may change the database. Its
// settings (the domains and whether invalid results may be paired) are kept in the instrument archive
// under "VICOMPARER".
//
// A stored record that could not be read (another program holding the file, a read error) is not a
// new matcher: it is said on the error monitor, the defaults kept meanwhile pair nothing, are not
// applied over and are never saved; the record is read again every kSettingsRetry by the worker and
// before each run, and its reading is said too. A configuration view opened meanwhile (it never
// waits for the database itself) shows the defaults, and its OK saves nothing.
//
// The worker holds m_lock for a whole run; the configuration view reads and applies the settings
// under it, so it waits for a run in progress. The destructor stops the worker, waiting for a run
// in progress to finish, and saves the settings unless they could not be read.

#include "appcore/instruments/ViscometerInstrument.h"
#include "vicompare/matching/ViSampleStore.h"
#include "vicompare/matching/ViSettings.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CViscoException;

namespace VICOMPARE {

// What the instrument reaches outside itself; production() goes through the core's entry points.
struct ViComparerServices {
    // The store over the working database, made for each run (the database directory may change).
    std::function<std::unique_ptr<ViSampleStore>()> store;
    // Whether the program may change the working database now (it holds it, brought up to this
    // release's schema): a run while it may not is left for a later one, which finds the same rows.
    std::function<bool()> mayWrite;
    // Load and save the settings record through the instrument archive. The load answers false when
    // there is no record; a record that could not be read throws, as does a failed save.
    std::function<bool(ViscometerInstrument&)> restore;
    std::function<void(ViscometerInstrument&)> save;
    std::function<int()> userLevel;
    // What the error monitor shows: a pair that could not be written, settings that could not be
    // read and their reading later.
    std::function<void(CViscoException&)> report;

    static ViComparerServices production();
};

class CVIComparer : public ViscometerInstrument {
public:
    static constexpr wchar_t kType[] = L"VI Matcher";
    static constexpr wchar_t kRecordId[] = L"VICOMPARER";
    static constexpr std::chrono::milliseconds kRunInterval{30000};
    static constexpr std::chrono::milliseconds kSettingsRetry{3000};

    // Restores the settings (defaults when there are none) and starts the worker, unless startWorker
    // is false (the tests run the matching themselves).
    explicit CVIComparer(ViComparerServices services, bool startWorker = true);
    ~CVIComparer() override;
    CVIComparer(const CVIComparer&) = delete;
    CVIComparer& operator=(const CVIComparer&) = delete;

    // A copy of the settings; waits for a matching run in progress.
    ViSettings settings() const;
    // Whether the stored settings are read (or there were none): reads a record that could not be
    // read before again, and says so when it now can.
    bool settingsRead();
    bool settingsUnread() const { return m_settingsUnread; }
    // Puts new settings into effect and saves them in the instrument archive at once, so that they
    // survive a program that does not end normally. A failure to save is thrown (ArchiveException,
    // the cause in the module's words): while the program may not change the database nothing is
    // saved and the settings are in effect all the same; while the stored settings are unread they
    // are neither.
    void applySettings(const ViSettings& settings);
    // One matching run over every domain, in order; returns the number of pairs stored. A query that
    // fails leaves its side without rows; a pair that cannot be written is reported and ends the run.
    // Nothing is read or written while the program may not change the database, nor paired while
    // the stored settings are unread.
    int runMatching();
    // The tube names of the Samples table, as the configuration view offers them.
    std::vector<std::wstring> knownTubes();
    ViComparerServices& services() { return m_services; }

    void abortTray(int) override {}
    void executeTray(int, TrayWatcher*) override;
    Action* createActionByName(std::wstring name) override;
    Action* createAction(int id) override;
    Action* createConfigAction(int index) override;
    Action* createSampleAction(int) override;
    Action* createServiceAction(int) override;
    std::wstring saveTray() override;
    void* getTrayRecord(int) override;
    int getTrayCount() override { return 0; }
    std::wstring getTrayName(int) override;
    std::wstring getType() override { return kType; }
    std::wstring getDisplayName() override { return m_displayName; }
    std::wstring getName() override { return {}; }
    std::wstring getSettingsName() override { return {}; }
    void pauseTray(int, bool) override {}
    bool getTubeFlag(int) override { return false; }
    void resumeTray(int) override {}
    void loadTray(int what, std::wstring text) override;
    void setName(std::wstring) override {}
    void setSettingsName(std::wstring) override {}
    int connect() override { return 0; }
    bool trayAvailableToAbort(int) override { return false; }
    bool trayAvailableToPause(int) override { return false; }
    bool trayAvailableToResume(int) override { return false; }
    bool trayAvailableToRun(int) override { return false; }
    void washTray(int, TrayWatcher*) override {}

private:
    int matchDomain(ViSampleStore& store, const ViDomain& domain);
    void workerMain();
    // One read of the record under m_readLock; a failure is said the first time.
    bool readStoredSettings();
    void report(CViscoException& error);

    ViComparerServices m_services;
    std::wstring m_displayName;
    mutable std::mutex m_lock; // the settings; held by a whole matching run
    ViSettings m_settings;
    std::mutex m_readLock; // one read of the record at a time (worker, runMatching's caller)
    std::atomic<bool> m_settingsUnread{false};

    std::mutex m_stopLock;
    std::condition_variable m_stopChanged;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace VICOMPARE
