#pragma once

// For the main frame's tests: the real application core, with the test instrument module
// (FakeInstrumentModule.cpp) adding groups, instruments and actions made here; a data folder of its
// own per test, with the database; the frame made as the application makes it; modal windows
// answered by a script.

#include "FakeInstrumentModule.h"

#include "appcore/database/ArchiveManager.h"
#include "appcore/instruments/Action.h"
#include "appcore/instruments/ActionWatcher.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/TrayRunDetails.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "forwarders/EntryPointForwarders.h"
#include "mainprogram/CMainFrame.h"
#include "platform/database/Connection.h"
#include "platform/database/Schema.h"
#include "platform/database/Statement.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/ModalHook.h"
#include "viscocommon/ActionException.h"
#include "viscocommon/ExceptionInfo.h"
#include "viscocommon/InvalidException.h"

#include <atomic>
#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fakecore {

using namespace std::chrono_literals;
namespace ui = platform::ui;

// Generous: a start under the sanitizers beside copies of the program and busy cores is slow. Only a
// failure waits this long.
constexpr auto kDeadline = 60s;

// The build's output folder with the core and the test module: ctest names it; run by hand, the
// test sits in <build>/tests beside <build>/bin.
inline std::filesystem::path outputFolder() {
    const char* dir = std::getenv("ORVANTA_TEST_BINARY_DIR");
    return dir && *dir ? std::filesystem::path(dir) : platform::modules::programFolder().parent_path() / "bin";
}

// Runs the GUI thread's events until the condition holds or the deadline passes; waits for events,
// never sleeps.
inline bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = kDeadline) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms)
            return condition();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, int(std::min<long long>(left.count(), 100)));
    }
    return true;
}

// What the actions did, from whichever thread.
class ActionLog {
public:
    void add(const std::wstring& event) {
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
            m_threads.push_back(std::this_thread::get_id());
        }
        m_changed.notify_all();
    }
    bool waitFor(const std::wstring& event, std::chrono::milliseconds limit = kDeadline) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return countLocked(event) > 0; });
    }
    int count(const std::wstring& event) {
        std::lock_guard lock(m_mutex);
        return countLocked(event);
    }
    std::vector<std::thread::id> threadsOf(const std::wstring& event) {
        std::lock_guard lock(m_mutex);
        std::vector<std::thread::id> threads;
        for (std::size_t i = 0; i < m_events.size(); ++i) {
            if (m_events[i] == event)
                threads.push_back(m_threads[i]);
        }
        return threads;
    }

private:
    int countLocked(const std::wstring& event) const { return int(std::count(m_events.begin(), m_events.end(), event)); }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::wstring> m_events;
    std::vector<std::thread::id> m_threads;
};

// How the test's actions behave; shared by all of them.
struct ActionScript {
    bool edit = true;
    // begin reports the end at once; otherwise the action runs until it is aborted.
    bool finishAtOnce = true;
    // Runs inside abort, on the action thread, before abort reports the end.
    std::function<void()> onAbort;
    // Thrown by begin, when set.
    std::function<void()> failBegin;
};

class FakeAction : public Action {
public:
    FakeAction(std::wstring name, ActionScript& script, ActionLog& log)
        : m_name(std::move(name)), m_script(script), m_log(log) {}
    ~FakeAction() override { m_log.add(L"deleted " + m_name); }

    void abort() override {
        m_log.add(L"abort " + m_name);
        if (m_script.onAbort)
            m_script.onAbort();
        if (m_watcher)
            m_watcher->actionFinished(L"");
    }
    void begin(ActionWatcher* watcher, std::wstring) override {
        m_log.add(L"begin " + m_name);
        if (m_script.failBegin)
            m_script.failBegin();
        m_watcher = watcher;
        if (m_script.finishAtOnce)
            watcher->actionFinished(L"");
    }
    bool configured() override { return true; }
    bool disabled() override { return false; }
    bool edit() override {
        m_log.add(L"edit " + m_name);
        return m_script.edit;
    }
    std::wstring getDescription() override { return m_name; }
    std::wstring getName() override { return m_name; }
    std::wstring getSampleID() override { return {}; }
    std::wstring getState() override { return {}; }
    void lock() override {}
    bool running() override { return m_watcher != nullptr; }
    void setSampleID(std::wstring) override {}
    void setState(std::wstring) override {}
    void unlock() override {}

private:
    std::wstring m_name;
    ActionScript& m_script;
    ActionLog& m_log;
    ActionWatcher* m_watcher = nullptr;
};

// Actions "Set g.k.i" (Configure) and "Check g.k.i" (Service), actionCount of each. Its abortable
// tray, once aborted, is no longer; while it runs it measures m_sampleUnderWay (from 1; 0 none),
// "S-<sample>", in its tube "Left Tube", shown as "Left (shown)", and its abort cuts off m_cut.
class FakeInstrument : public ViscometerInstrument, public TrayRunDetails {
public:
    FakeInstrument(int group, int position, int actionCount, ActionScript& script, ActionLog& log)
        : m_prefix(std::to_wstring(group) + L"." + std::to_wstring(position) + L"."),
          m_displayName(L"TLX-" + std::to_wstring(group + 1) + std::to_wstring(position + 1)),
          m_actionCount(actionCount), m_script(script), m_log(log) {}

    void abortTray(int tray) override {
        m_log.add(L"abort tray " + m_prefix + std::to_wstring(tray));
        if (tray == m_abortableTray)
            m_abortableTray = -1;
    }
    void executeTray(int, TrayWatcher*) override {}
    Action* createActionByName(std::wstring) override { return nullptr; }
    Action* createAction(int) override { return nullptr; }
    Action* createConfigAction(int index) override { return make(L"Set ", index); }
    Action* createSampleAction(int) override { return nullptr; }
    Action* createServiceAction(int index) override {
        if (m_serviceCount >= 0 && index >= m_serviceCount)
            throw InvalidException();
        return make(L"Check ", index);
    }
    std::wstring saveTray() override { return {}; }
    void* getTrayRecord(int) override { return nullptr; }
    int getTrayCount() override { return m_trayCount; }
    std::wstring getTrayName(int tray) override { return std::to_wstring(tray); }
    std::wstring getType() override { return L"TLX62"; }
    std::wstring getDisplayName() override { return m_displayName; }
    std::wstring getName() override { return m_name; }
    std::wstring getSettingsName() override { return {}; }
    void pauseTray(int, bool) override {}
    bool getTubeFlag(int) override { return false; }
    void resumeTray(int) override {}
    void loadTray(int, std::wstring) override {}
    void setName(std::wstring name) override { m_name = std::move(name); }
    void setSettingsName(std::wstring) override {}
    int connect() override { return 0; }
    bool trayAvailableToAbort(int tray) override { return tray == m_abortableTray; }
    bool trayAvailableToPause(int) override { return false; }
    bool trayAvailableToResume(int tray) override { return m_paused && tray == m_abortableTray; }
    bool trayAvailableToRun(int) override { return false; }
    void washTray(int, TrayWatcher*) override {}

    void describeTrayRun(int tray, ExceptionInfo& record, TrayRunCut& cut) override {
        if (tray != m_abortableTray)
            return;
        cut = m_cut;
        if (m_sampleUnderWay == 0)
            return;
        record.tubeID = L"Left Tube";
        record.sample = m_sampleUnderWay;
        record.sampleID = L"S-" + std::to_wstring(m_sampleUnderWay);
    }
    std::wstring shownTubeName(const std::wstring& stored) override {
        return stored == L"Left Tube" ? L"Left (shown)" : stored;
    }

    int m_trayCount = 2;
    int m_serviceCount = -1; // -1: as many service actions as configuration actions
    int m_abortableTray = -1;
    bool m_paused = false; // the abortable tray is paused
    int m_sampleUnderWay = 0;
    TrayRunCut m_cut; // what the abortable tray's abort cuts off

private:
    Action* make(const wchar_t* verb, int index) {
        if (index >= m_actionCount)
            throw InvalidException();
        return new FakeAction(verb + m_prefix + std::to_wstring(index), m_script, m_log);
    }

    std::wstring m_prefix;
    std::wstring m_displayName;
    std::wstring m_name;
    int m_actionCount;
    ActionScript& m_script;
    ActionLog& m_log;
};

class FakeGroup : public ViscometerGroup {
public:
    explicit FakeGroup(int index) : m_port(L"COM" + std::to_wstring(index + 1)) {}

    void abortTrays() override {}
    void executeTrays(TrayWatcher*) override {}
    CChildFrame* getFrame() override { return nullptr; }
    std::wstring getHelpName() override { return {}; }
    ViscometerInstrument* getInstrumentForTray(int tray) override {
        int first = 0;
        for (auto& instrument : m_instruments) {
            if (tray < first + instrument->getTrayCount())
                return instrument.get();
            first += instrument->getTrayCount();
        }
        return nullptr;
    }
    int getMaxTrayCount() override {
        int trays = 0;
        for (auto& instrument : m_instruments)
            trays += instrument->getTrayCount();
        return trays;
    }
    int getMaxViscometerCount() override { return int(m_instruments.size()); }
    std::wstring getPort() override { return m_port; }
    void setPort(std::wstring port) { m_port = std::move(port); }
    std::wstring getType() override { return m_type; }
    void setType(std::wstring type) { m_type = std::move(type); }
    bool usesTrays() override { return true; }
    int getViscometerCount() override { return int(m_instruments.size()); }
    ViscometerInstrument* getViscometerInstrument(int position) override {
        if (position < 0 || position >= int(m_instruments.size()))
            throw InvalidException();
        if (!m_instruments[std::size_t(position)])
            throw ActionException();
        return m_instruments[std::size_t(position)].get();
    }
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
    bool view(int groupIndex, bool create) override {
        m_views.push_back({groupIndex, create});
        return true;
    }

    std::vector<std::unique_ptr<FakeInstrument>> m_instruments;
    std::vector<std::pair<int, bool>> m_views;

private:
    std::wstring m_port;
    std::wstring m_type = L"TLX62";
};

// Keeps the instrument manager's group array, which its monitors are shown.
class GroupArrayWatch : public ViscometerArrayMonitor {
public:
    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray* groups) override { m_groups = groups; }
    std::atomic<ViscometerGroupArray*> m_groups{nullptr};
};

class FakeCoreTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvanta-frame-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        ::setenv("ORVANTA_HOME", m_home.c_str(), 1);
        platform::registry::resetForTests();
        platform::modules::setModuleFolder(outputFolder());

        namespace reg = platform::registry;
        const std::wstring product = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
        m_databaseFolder = m_home / "database";
        std::filesystem::create_directories(m_databaseFolder);
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, product, L"Archive Directory",
                                   m_databaseFolder.wstring() + L"/"),
                  reg::kSuccess);
        // The core loads the modules named by the sub-keys of "Instruments".
        const std::wstring module(kFakeModuleName, kFakeModuleName + sizeof(kFakeModuleName) - 1);
        ASSERT_EQ(reg::writeString(reg::kLocalMachine, product + L"\\Instruments\\" + module, L"Path", module),
                  reg::kSuccess);
        platform::database::createDatabase(databaseFile());

        m_module.reset(platform::modules::load(std::string(kFakeModuleName) + ".dll"));
        ASSERT_TRUE(m_module) << QString::fromStdWString(platform::modules::lastError()).toStdString();
        auto* install = platform::modules::symbolAs<InstallFakeModuleHookFunction>(m_module.get(),
                                                                                   kInstallFakeModuleHookExport);
        ASSERT_NE(install, nullptr);
        install(&FakeCoreTest::createInstruments, this);
        m_watchIndex = GetInstrumentManager()->addMonitor(&m_watch);
    }

    void TearDown() override {
        destroyFrame();
        // As the program ends: the hold on this test's database goes with the database thread.
        GetArchiveManager()->stopDatabaseThread();
        // The test's groups are the test's: out of the manager's array before they go.
        if (ViscometerGroupArray* groups = m_watch.m_groups.load())
            groups->RemoveAll();
        if (m_watchIndex >= 0)
            GetInstrumentManager()->removeMonitor(m_watchIndex);
        m_groups.clear();
        m_retired.clear();
        if (auto* install = platform::modules::symbolAs<InstallFakeModuleHookFunction>(m_module.get(),
                                                                                       kInstallFakeModuleHookExport))
            install(nullptr, nullptr);
        m_module.reset();
        platform::modules::setModuleFolder({});
        platform::registry::resetForTests();
        std::error_code error;
        std::filesystem::remove_all(m_home, error);
    }

    std::filesystem::path databaseFile() const { return m_databaseFolder / "samples.mdb"; }

    // groupCount groups of instrumentCount instruments of actionCount Configure and Service
    // actions each, made when the core next polls for instruments.
    void setInstruments(int groupCount, int instrumentCount, int actionCount) {
        m_groupCount = groupCount;
        m_instrumentCount = instrumentCount;
        m_actionCount = actionCount;
    }

    // Creates the frame as the application does and runs its deferred start.
    CMainFrame* makeFrame() {
        auto* frame = new CMainFrame;
        m_app.m_pMainWnd = frame;
        if (!frame->LoadFrame(IDR_MAINFRAME, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE)) {
            ADD_FAILURE() << "the frame was not made";
            return nullptr;
        }
        frame->ShowWindow(ui::SW_SHOWNORMAL);
        m_polled = false;
        // The deferred start searches on the instrument manager's thread: done once its groups are
        // the manager's.
        EXPECT_TRUE(runUntil([this] { return m_polled && !GetInstrumentManager()->instrumentSearchRunning(); }))
            << "no deferred start" << (m_boxes.empty() ? std::string() : ": " + QString::fromStdWString(m_boxes[0].text).toStdString());
        // The deferred start's own message is done once the events it posted are.
        QCoreApplication::processEvents();
        return frame;
    }

    // Poll for Instruments, as the menu command does, and the wait for the search it starts.
    void pollInstruments(CMainFrame& frame) {
        frame.SendMessage(ui::WM_COMMAND, CMainFrame::ID_POLL_INSTRUMENTS);
        EXPECT_TRUE(runUntil([] { return !GetInstrumentManager()->instrumentSearchRunning(); }));
    }

    bool frameAlive() const { return m_app.m_pMainWnd != nullptr; }

    // Whether a search has called the test module since the last forgetPolls.
    bool polled() const { return m_polled; }
    void forgetPolls() { m_polled = false; }

    void destroyFrame() {
        if (ui::CWnd* frame = m_app.m_pMainWnd)
            frame->DestroyWindow();
        m_app.m_pMainWnd = nullptr;
    }

    FakeGroup& group(int index) { return *m_groups.at(std::size_t(index)); }
    FakeInstrument& instrument(int g, int k) { return *group(g).m_instruments.at(std::size_t(k)); }

    void addUser(const std::wstring& name, int level) {
        platform::database::Connection connection(databaseFile());
        platform::database::Statement insert(connection, "INSERT INTO Users (Name, Password, Level) VALUES (?, '', ?)");
        insert.bindText(1, name);
        insert.bindInt64(2, level);
        insert.step();
    }

    std::filesystem::path m_home;
    std::filesystem::path m_databaseFolder;
    ui::CWinApp m_app{L"ORVANTA"};
    ActionScript m_script;
    ActionLog m_log;
    std::vector<ui::ModalRequest> m_boxes;
    // Answers message boxes with OK, keeping them; dialogs go to m_dialogScript when set.
    std::function<int(ui::ModalRequest&)> m_dialogScript;
    ui::ScopedModalHook m_hook{[this](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox) {
            m_boxes.push_back(request);
            return int(ui::IDOK);
        }
        return m_dialogScript ? m_dialogScript(request) : int(ui::IDCANCEL);
    }};

private:
    static void createInstruments(void* context, ViscometerGroupArray* groups) {
        auto* self = static_cast<FakeCoreTest*>(context);
        groups->RemoveAll();
        // The groups of the last poll stay until the test ends: the GUI thread may still read them
        // until it takes this poll's over.
        for (auto& old : self->m_groups)
            self->m_retired.push_back(std::move(old));
        self->m_groups.clear();
        for (int g = 0; g < self->m_groupCount; ++g) {
            auto group = std::make_unique<FakeGroup>(g);
            for (int k = 0; k < self->m_instrumentCount; ++k)
                group->m_instruments.push_back(
                    std::make_unique<FakeInstrument>(g, k, self->m_actionCount, self->m_script, self->m_log));
            groups->Add(group.get());
            self->m_groups.push_back(std::move(group));
        }
        self->m_polled = true;
    }

    platform::modules::UniqueModule m_module;
    GroupArrayWatch m_watch;
    int m_watchIndex = -1;
    std::vector<std::unique_ptr<FakeGroup>> m_groups;
    std::vector<std::unique_ptr<FakeGroup>> m_retired;
    int m_groupCount = 2;
    int m_instrumentCount = 2;
    int m_actionCount = 3;
    std::atomic<bool> m_polled{false};
};

} // namespace fakecore
