#pragma once

// The VI matching pseudo-instrument. Instead of driving hardware it runs a worker thread that, 30
// seconds after the end of its previous run, pairs the unpaired low- and high-temperature rows of
// each VI domain in the Samples table (ViMatcher), while the program may change the database. Its
// settings (the domains and whether invalid results may be paired) are kept in the instrument archive
// under "VICOMPARER".
//
// The worker holds m_lock for a whole run; the configuration view reads and applies the settings
// under it, so it waits for a run in progress. The destructor saves the settings, stops the worker
// and waits for a run in progress to finish.

#include "appcore/instruments/ViscometerInstrument.h"
#include "vicompare/matching/ViSampleStore.h"
#include "vicompare/matching/ViSettings.h"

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
    // Load and save the settings record through the instrument archive; they throw on failure.
    std::function<void(ViscometerInstrument&)> restore;
    std::function<void(ViscometerInstrument&)> save;
    std::function<int()> userLevel;
    // A failure met on the worker thread (a pair that could not be written).
    std::function<void(CViscoException&)> report;

    static ViComparerServices production();
};

class CVIComparer : public ViscometerInstrument {
public:
    static constexpr wchar_t kType[] = L"VI Matcher";
    static constexpr wchar_t kRecordId[] = L"VICOMPARER";
    static constexpr std::chrono::milliseconds kRunInterval{30000};

    // Restores the settings (defaults when there are none) and starts the worker, unless startWorker
    // is false (the tests run the matching themselves).
    explicit CVIComparer(ViComparerServices services, bool startWorker = true);
    ~CVIComparer() override;
    CVIComparer(const CVIComparer&) = delete;
    CVIComparer& operator=(const CVIComparer&) = delete;

    // A copy of the settings; waits for a matching run in progress.
    ViSettings settings() const;
    // Puts new settings into effect and saves them in the instrument archive at once, so that they
    // survive a program that does not end normally. A failure to save is thrown (ArchiveException);
    // the settings are in effect all the same.
    void applySettings(const ViSettings& settings);
    // One matching run over every domain, in order; returns the number of pairs stored. A query that
    // fails leaves its side without rows; a pair that cannot be written is reported and ends the run.
    // Nothing is read or written while the program may not change the database.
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

    ViComparerServices m_services;
    std::wstring m_displayName;
    mutable std::mutex m_lock; // the settings; held by a whole matching run
    ViSettings m_settings;

    std::mutex m_stopLock;
    std::condition_variable m_stopChanged;
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace VICOMPARE
