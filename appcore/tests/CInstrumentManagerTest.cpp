/*
 * Drives a CInstrumentManager against two test modules, alpha and beta, whose exported calls are
 * relayed back into the test fixture. The fixture registers the modules in the registry, installs
 * its hooks in them and creates the manager with a recording monitor. When a module is called,
 * relay logs the call and runs the behaviour the current case has set, which usually adds
 * TestGroup objects to the array passed in. Polling cases check the results directly, while search
 * cases must dispatch this thread's messages until the groups found on other threads arrive. The
 * layout cases add a fake main frame and check the window layout kept in the registry.
 */
#include "appcore/instruments/CInstrumentManager.h"

#include "CoreTestEnvironment.h"
#include "TestModuleHooks.h"
#include "appcore/frames/MdiClientArea.h"
#include "appcore/instruments/SearchStop.h"
#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "platform/system/Messages.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"
#include "platform/ui/CWinApp.h"
#include "viscocommon/InvalidException.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace reg = platform::registry;
namespace msg = platform::messages;
namespace mod = platform::modules;
using platform::ui::WINDOWPLACEMENT;

namespace {

const std::wstring kProductKey = L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0";
const std::wstring kInstrumentsKey = kProductKey + L"\\Instruments";
// Registry names, without the ".dll" that SetUp adds for loading. In the relayed calls the same
// modules go by the short names "alpha" and "beta".
const char* const kModules[] = {"appcore_test_alpha", "appcore_test_beta"};

// The main window's MDI client area: frames in z-order (top first) with their placements.
class FakeMainFrame : public platform::ui::CWnd, public APPCORE::MdiClientArea {
public:
    std::vector<CChildFrame*> childFramesTopToBottom() override { return m_zOrder; }
    // Returns false and leaves the placement untouched for a frame that was never given one.
    bool getFramePlacement(CChildFrame* frame, WINDOWPLACEMENT* placement) override {
        auto it = m_placements.find(frame);
        if (it == m_placements.end())
            return false;
        *placement = it->second;
        return true;
    }
    // Accepts a frame whether or not it is open, so a case can check what was set apart from the
    // z-order.
    bool setFramePlacement(CChildFrame* frame, const WINDOWPLACEMENT& placement) override {
        m_placements[frame] = placement;
        return true;
    }

    // Takes the frame out before putting it in front, so that a frame viewed twice still appears
    // once in the z-order.
    void activate(CChildFrame* frame) {
        close(frame);
        m_zOrder.insert(m_zOrder.begin(), frame);
    }
    // Does nothing for a frame that is not open. Its placement stays in m_placements, which is why
    // the round-trip case clears that map itself.
    void close(CChildFrame* frame) { std::erase(m_zOrder, frame); }

    std::vector<CChildFrame*> m_zOrder;
    std::map<CChildFrame*, WINDOWPLACEMENT> m_placements;
};

// A group whose window is a frame of the fake main frame (when there is one).
class TestGroup : public ViscometerGroup {
public:
    // The counter may be null, and the main frame is null in cases that look at no windows.
    // Neither is owned, so both must outlive the group.
    TestGroup(std::wstring type, int* deletions, FakeMainFrame* mainFrame)
        : m_type(std::move(type)), m_deletions(deletions), m_mainFrame(mainFrame) {}
    ~TestGroup() override {
        if (m_deletions)
            ++*m_deletions;
    }

    // Never dereferenced: frames are compared by address only.
    CChildFrame* frameId() { return reinterpret_cast<CChildFrame*>(&m_frameStorage); }

    void abortTrays() override {}
    void executeTrays(TrayWatcher*) override {}
    // Null while the group is closed, so a case that needs the address after hiding a group must
    // fetch it beforehand.
    CChildFrame* getFrame() override { return m_open ? frameId() : nullptr; }
    std::wstring getHelpName() override { return {}; }
    ViscometerInstrument* getInstrumentForTray(int) override { throw InvalidException(); }
    int getMaxTrayCount() override { return 0; }
    int getMaxViscometerCount() override { return 0; }
    // The same port for every TestGroup, so the names in a saved layout, such as "A1 COM1", differ
    // by type alone.
    std::wstring getPort() override { return L"COM1"; }
    std::wstring getType() override { return m_type; }
    bool usesTrays() override { return true; }
    int getViscometerCount() override { return 0; }
    ViscometerInstrument* getViscometerInstrument(int) override { throw InvalidException(); }
    bool hide() override {
        m_open = false;
        if (m_mainFrame)
            m_mainFrame->close(frameId());
        return true;
    }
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
    // Ignores both arguments. The result tells whether the group was open already, while the frame
    // moves to the top in either case.
    bool view(int, bool) override {
        const bool wasOpen = m_open;
        m_open = true;
        if (m_mainFrame)
            m_mainFrame->activate(frameId());
        return wasOpen;
    }

private:
    std::wstring m_type;
    int* m_deletions;
    FakeMainFrame* m_mainFrame;
    bool m_open = false;
    // Exists for its address: each group has its own byte, so two groups alive at once never share
    // a frame address.
    char m_frameStorage = 0;
};

// Keeps what the manager tells it, so that cases can check how often, with what and on which
// thread it was called. It has no lock, as the cases expect the calls on the test's own thread.
class RecordingMonitor : public ViscometerArrayMonitor {
public:
    // Copies the text out, so nothing here depends on how long the record lives.
    void onError(ExceptionInfo* record) override { m_errors.push_back(record->reason); }
    void onArrayChanged(ViscometerGroupArray* groups) override {
        // A null array is recorded as -1, which keeps it apart from an empty one, recorded as 0.
        m_changes.push_back(groups ? groups->GetSize() : -1);
        m_changeThreads.push_back(std::this_thread::get_id());
    }

    std::vector<std::wstring> m_errors;
    std::vector<int> m_changes; // the group count of each call
    std::vector<std::thread::id> m_changeThreads;
};

// Gives each case a fresh registry key, hooked modules and a manager made on the test's thread.
// That thread therefore owns the manager's window and is the one that has to dispatch its
// messages.
class CInstrumentManagerTest : public testing::Test {
protected:
    void SetUp() override {
        // Clears what an earlier case left, such as a saved window layout or a changed module
        // list.
        reg::deleteTree(reg::kLocalMachine, kProductKey);
        registerModules(std::begin(kModules), std::end(kModules));
        m_hooks = {&CInstrumentManagerTest::relay, this};
        for (const char* name : kModules) {
            mod::UniqueModule module(mod::load(std::string(name) + ".dll"));
            ASSERT_TRUE(module) << mod::lastError();
            auto* install =
                mod::symbolAs<InstallTestModuleHooksFunction>(module.get(), kInstallTestModuleHooksExport);
            ASSERT_NE(install, nullptr);
            install(&m_hooks);
            // Keeping the handle keeps the module loaded after this loop, and with it the hooks
            // just installed, until the manager loads the module itself.
            m_modules.push_back(std::move(module));
        }
        m_manager = std::make_unique<CInstrumentManager>();
        m_monitorHandle = m_manager->addMonitor(&m_monitor);
    }

    void TearDown() override {
        // A case's behaviour may refer to its own locals, gone by now; the modules' CleanUp still runs.
        m_behaviour = nullptr;
        // Several cases have already removed this monitor and shut the manager down, so both calls
        // must also do no harm the second time.
        m_manager->removeMonitor(m_monitorHandle);
        m_manager->shutdown();
        m_manager.reset();
        for (auto& module : m_modules) {
            auto* install =
                mod::symbolAs<InstallTestModuleHooksFunction>(module.get(), kInstallTestModuleHooksExport);
            // The hooks point into this fixture, which is about to be destroyed. They are taken
            // out after the shutdown, so that the modules' CleanUp calls can still be relayed.
            install(nullptr);
        }
    }

    // Creates the Instruments key even for an empty range, which gives a key without modules.
    // Names are widened character by character, which is enough for the plain ASCII names used
    // here.
    template <class Iterator> static void registerModules(Iterator first, Iterator last) {
        reg::UniqueKey instruments;
        ASSERT_EQ(reg::createKey(reg::kLocalMachine, kInstrumentsKey, reg::kKeyAllAccess, instruments.out()),
                  reg::kSuccess);
        for (; first != last; ++first) {
            reg::UniqueKey module;
            const std::string name = *first;
            ASSERT_EQ(reg::createKey(instruments.get(), std::wstring(name.begin(), name.end()),
                                     reg::kKeyAllAccess, module.out()),
                      reg::kSuccess);
        }
    }

    // A search calls the modules' CreateInstruments side by side, each on a thread of its own.
    static void relay(void* context, const char* module, const char* function,
                      ViscometerGroupArray** groups) {
        // The hook is a plain function pointer without an object, so the fixture comes back
        // through the context given to it in SetUp.
        auto* self = static_cast<CInstrumentManagerTest*>(context);
        {
            // Held for the log entry alone. The behaviour below runs outside it, because two
            // modules may both have to wait inside their behaviour at the same time; under the
            // lock the second would never get there.
            std::lock_guard lock(self->m_callsLock);
            self->m_calls.push_back(std::string(module) + "." + function);
        }
        // Read without a lock, so a behaviour must be set while no search is running. What it
        // throws passes through here into the module that made the call.
        if (self->m_behaviour)
            self->m_behaviour(module, function, groups);
    }

    // Each module adds groups of the types given for it when asked to create its instruments.
    void addGroups(std::map<std::string, std::vector<std::wstring>> types,
                   FakeMainFrame* mainFrame = nullptr) {
        // The map is copied into the behaviour, since it runs long after the caller's argument is
        // gone.
        m_behaviour = [this, types, mainFrame](const std::string& module, const std::string& function,
                                               ViscometerGroupArray** groups) {
            if (function != "CreateInstruments")
                return;
            auto it = types.find(module);
            if (it == types.end())
                return;
            for (const std::wstring& type : it->second)
                (*groups)->Add(new TestGroup(type, &m_deletions, mainFrame));
        };
    }

    // Counts up until getGroup throws for the first index past the end, so this also relies on the
    // manager rejecting that index. With groups A1 and B1, the call for index 2 ends the loop.
    std::vector<std::wstring> groupTypes() {
        std::vector<std::wstring> types;
        try {
            for (int i = 0;; ++i)
                types.push_back(m_manager->getGroup(i)->getType());
        } catch (const InvalidException&) {
        }
        return types;
    }

    TestModuleHooks m_hooks{};
    std::vector<mod::UniqueModule> m_modules;
    std::mutex m_callsLock;
    std::vector<std::string> m_calls;
    // What the modules do when called, given the short module name, the export's name and the
    // array of groups. Empty means that calls are just logged.
    std::function<void(const std::string&, const std::string&, ViscometerGroupArray**)> m_behaviour;
    // Raised by the destructor of each TestGroup given its address, which shows whether the
    // manager deleted the groups it held.
    int m_deletions = 0;
    std::unique_ptr<CInstrumentManager> m_manager;
    RecordingMonitor m_monitor;
    int m_monitorHandle = -1;
};

TEST_F(CInstrumentManagerTest, PollCallsTheModulesInTurnAndShutdownCleansUp) {
    addGroups({{"alpha", {L"A1"}}, {"beta", {L"B1", L"B2"}}});
    m_manager->pollForInstruments();

    // A poll finishes one export in both modules before it goes on to the next, so interrupts are
    // off in both before either creates instruments.
    EXPECT_EQ(m_calls, (std::vector<std::string>{
                           "alpha.TurnOffInstrumentInterrupts", "beta.TurnOffInstrumentInterrupts",
                           "alpha.CreateInstruments", "beta.CreateInstruments",
                           "alpha.TurnOnInstrumentInterrupt", "beta.TurnOnInstrumentInterrupt"}));
    EXPECT_EQ(groupTypes(), (std::vector<std::wstring>{L"A1", L"B1", L"B2"}));
    EXPECT_THROW(m_manager->getGroup(-1), InvalidException);
    // The groups are 0 to 2, so 3 is the first index past the end.
    EXPECT_THROW(m_manager->getInstrument(3, 0), InvalidException);
    // Told at once, on this thread, which owns the manager's window.
    EXPECT_EQ(m_monitor.m_changes, std::vector<int>{3});
    EXPECT_TRUE(m_monitor.m_errors.empty());

    // Drops the poll's six entries, so that the check below sees the shutdown's calls alone.
    m_calls.clear();
    m_manager->removeMonitor(m_monitorHandle);
    m_manager->shutdown();
    EXPECT_EQ(m_calls, (std::vector<std::string>{"alpha.CleanUp", "beta.CleanUp"}));
    EXPECT_EQ(m_deletions, 3);
    EXPECT_THROW(m_manager->getGroup(0), InvalidException);
}

TEST_F(CInstrumentManagerTest, ModuleThatThrowsIsReportedAndTheOthersStillLoad) {
    ExceptionInfo info;
    info.reason = L"alpha lost its port";
    // The parts that the reported reason must contain. A module's own record is passed on with its
    // text, a standard exception needs the module's file name and its message, and for anything
    // else the file name has to do.
    const struct {
        const char* name;
        std::function<void()> raise;
        std::vector<std::wstring> reasonParts;
    } cases[] = {
        {"record of the module", [&] { throw InvalidException(info); }, {L"alpha lost its port"}},
        {"standard exception",
         [] { throw std::runtime_error("no port"); },
         {L"appcore_test_alpha.dll", L"no port"}},
        {"anything else", [] { throw 42; }, {L"appcore_test_alpha.dll"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.clear();
        m_monitor.m_errors.clear();
        m_monitor.m_changes.clear();
        // Captures the loop's case by reference, so it is set anew in each round and runs within
        // that round.
        m_behaviour = [&](const std::string& module, const std::string& function,
                          ViscometerGroupArray** groups) {
            if (function != "CreateInstruments")
                return;
            if (module == "alpha")
                c.raise();
            (*groups)->Add(new TestGroup(L"B1", &m_deletions, nullptr));
        };

        m_manager->pollForInstruments();

        ASSERT_EQ(m_monitor.m_errors.size(), 1u);
        for (const std::wstring& part : c.reasonParts)
            EXPECT_NE(m_monitor.m_errors[0].find(part), std::wstring::npos) << m_monitor.m_errors[0];
        // The failure of alpha must not end the round: beta still creates its group, and the
        // interrupts are turned on again afterwards.
        EXPECT_NE(std::find(m_calls.begin(), m_calls.end(), "beta.CreateInstruments"), m_calls.end());
        EXPECT_EQ(m_calls.back(), "beta.TurnOnInstrumentInterrupt");
        EXPECT_EQ(m_monitor.m_changes.size(), 1u);
    }
    // The groups of earlier polls are kept, so three rounds with one B1 each leave three.
    EXPECT_EQ(groupTypes(), (std::vector<std::wstring>{L"B1", L"B1", L"B1"}));
}

TEST_F(CInstrumentManagerTest, ModuleListComesOnlyFromTheRegistry) {
    // The fixture's hooks stay in the real modules during these cases, so a module loaded in spite
    // of the list would show up in m_calls.
    const struct {
        const char* name;
        std::function<void()> prepare;
        bool registryError;
    } cases[] = {
        {"no Instruments key", [] { reg::deleteTree(reg::kLocalMachine, kInstrumentsKey); }, true},
        {"empty Instruments key",
         [] {
             reg::deleteTree(reg::kLocalMachine, kInstrumentsKey);
             // Serves just to give the empty range a type; the name is not read.
             const char* none[] = {"unused"};
             registerModules(none, none);
         },
         false},
        // Not loaded: there is no such module beside the program, and paths are refused.
        {"names that are no module",
         [] {
             reg::deleteTree(reg::kLocalMachine, kInstrumentsKey);
             const char* names[] = {"appcore_no_such_module", "..", "../bin/appcore_test_alpha"};
             registerModules(std::begin(names), std::end(names));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_calls.clear();
        m_monitor.m_errors.clear();
        m_monitor.m_changes.clear();
        c.prepare();

        m_manager->pollForInstruments();

        EXPECT_TRUE(m_calls.empty());
        EXPECT_EQ(m_monitor.m_changes, std::vector<int>{0}); // notified all the same
        // A missing key is an error to report, while an empty list or a name that cannot be loaded
        // is passed over in silence.
        if (c.registryError)
            EXPECT_EQ(m_monitor.m_errors,
                      std::vector<std::wstring>{L"An error has occurred with the Windows Registry."});
        else
            EXPECT_TRUE(m_monitor.m_errors.empty());
    }
}

// Handles are indexes into a table whose free entries are reused, lowest first. If a were 1 and b
// 2, removing 1 would give 1 to the next monitor, and removing 5 would extend the table with 3, 4
// and 5 free; once 2 is removed too, the next two monitors get 2 and 3.
TEST_F(CInstrumentManagerTest, MonitorHandlesAreReusedAndErrorsReachEveryMonitor) {
    RecordingMonitor first;
    RecordingMonitor second;
    RecordingMonitor third;
    const int a = m_manager->addMonitor(&first);
    const int b = m_manager->addMonitor(&second);
    EXPECT_EQ(b, a + 1);
    m_manager->removeMonitor(a);
    EXPECT_EQ(m_manager->addMonitor(&third), a);
    m_manager->removeMonitor(b + 3); // beyond the end: the table grows with free entries
    m_manager->removeMonitor(b);
    m_manager->removeMonitor(-1);

    ExceptionInfo info;
    info.reason = L"disk full";
    CViscoException error(info);
    m_manager->reportError(&error);
    // A null error is ignored: the lists below hold the one earlier report and nothing more.
    m_manager->reportError(nullptr);

    EXPECT_TRUE(first.m_errors.empty());
    EXPECT_TRUE(second.m_errors.empty());
    EXPECT_EQ(third.m_errors, std::vector<std::wstring>{L"disk full"});
    EXPECT_EQ(m_monitor.m_errors, std::vector<std::wstring>{L"disk full"});
    EXPECT_EQ(m_manager->addMonitor(&second), b);
    EXPECT_EQ(m_manager->addMonitor(&first), b + 1);
    // The three monitors are locals and end with this case, before TearDown shuts the manager
    // down, so it must not keep pointers to them.
    m_manager->removeMonitor(a);
    m_manager->removeMonitor(b);
    m_manager->removeMonitor(b + 1);
}

TEST_F(CInstrumentManagerTest, NotifyFromAnotherThreadIsQueuedToTheManagersThread) {
    std::thread worker([this] { m_manager->notifyMonitors(); });
    // Joining first proves that the notice was fully queued, so the empty list below is not just a
    // matter of timing.
    worker.join();
    EXPECT_TRUE(m_monitor.m_changes.empty()) << "not before this thread handles its messages";

    msg::Message message;
    while (msg::peekMessage(&message))
        msg::dispatchMessage(message);

    ASSERT_EQ(m_monitor.m_changes, std::vector<int>{0});
    EXPECT_EQ(m_monitor.m_changeThreads[0], std::this_thread::get_id());
}

// A burst of notices from an instrument's thread (a result stored, its tray text, its settings
// name) costs the GUI thread one round of the monitors, and a notice after that round another.
TEST_F(CInstrumentManagerTest, NoticesQueuedTogetherReachTheMonitorsOnce) {
    auto pump = [] {
        msg::Message message;
        while (msg::peekMessage(&message))
            msg::dispatchMessage(message);
    };
    // All five notices are queued before this thread handles its first message. If it pumped
    // meanwhile, a round could fall between two of them and the count would be higher.
    std::thread burst([this] {
        for (int i = 0; i < 5; ++i)
            m_manager->notifyMonitors();
    });
    burst.join();
    pump();
    EXPECT_EQ(m_monitor.m_changes.size(), 1u);

    // Shows that a finished round lets the next notice queue a message again, rather than being
    // taken as part of the first burst.
    std::thread later([this] { m_manager->notifyMonitors(); });
    later.join();
    pump();
    EXPECT_EQ(m_monitor.m_changes.size(), 2u);
}

// Runs this thread's messages until the condition holds or a generous deadline has passed.
bool pumpUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        msg::Message message;
        while (msg::peekMessage(&message))
            msg::dispatchMessage(message);
        // Gives the search threads time to work instead of spinning on an empty queue.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Makes results comparable when the order of arrival depends on which search thread finished
// first.
std::vector<std::wstring> sorted(std::vector<std::wstring> types) {
    std::sort(types.begin(), types.end());
    return types;
}

TEST_F(CInstrumentManagerTest, ASearchRunsTheModulesOnItsThreadsAndHandsTheirGroupsToThisOne) {
    std::atomic<int> otherThreadCalls{0};
    const auto testThread = std::this_thread::get_id();
    std::mutex seenLock;
    std::vector<std::size_t> knownGroups; // the size of the array each module was given
    m_behaviour = [&](const std::string& module, const std::string& function, ViscometerGroupArray** groups) {
        if (std::this_thread::get_id() != testThread)
            ++otherThreadCalls;
        if (function != "CreateInstruments")
            return;
        {
            std::lock_guard lock(seenLock);
            knownGroups.push_back(std::size_t((*groups)->GetSize()));
        }
        (*groups)->Add(new TestGroup(module == "alpha" ? L"A1" : L"B1", &m_deletions, nullptr));
    };

    m_manager->beginInstrumentSearch();
    EXPECT_TRUE(m_manager->instrumentSearchRunning());
    // A second search would show below as more than six calls or more than two groups.
    m_manager->beginInstrumentSearch(); // one search at a time: nothing
    ASSERT_TRUE(pumpUntil([&] { return !m_manager->instrumentSearchRunning(); }));

    // Six is three exports, for turning interrupts off, creating instruments and turning
    // interrupts on, in each of two modules.
    EXPECT_EQ(otherThreadCalls.load(), 6) << "every export runs on a search thread";
    // In the order they came.
    EXPECT_EQ(sorted(groupTypes()), (std::vector<std::wstring>{L"A1", L"B1"}));
    EXPECT_EQ(knownGroups, (std::vector<std::size_t>{0, 0})) << "each module has an array of its own";
    ASSERT_FALSE(m_monitor.m_changes.empty());
    EXPECT_EQ(m_monitor.m_changes.back(), 2);
    for (std::thread::id thread : m_monitor.m_changeThreads)
        EXPECT_EQ(thread, testThread);

    // A second search sees the groups it has (a module reuses its own) and adds to them; the groups
    // handed over before keep their places.
    const std::vector<std::wstring> first = groupTypes();
    // Needs no lock, as the first search has ended and the next has not begun.
    knownGroups.clear();
    m_manager->beginInstrumentSearch();
    ASSERT_TRUE(pumpUntil([&] { return !m_manager->instrumentSearchRunning(); }));
    const std::vector<std::wstring> second = groupTypes();
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(std::vector<std::wstring>(second.begin(), second.begin() + 2), first);
    EXPECT_EQ(sorted({second[2], second[3]}), (std::vector<std::wstring>{L"A1", L"B1"}));
    // Both start from the two groups of the first search. A 3 here would mean that a module saw
    // what the other had just added.
    EXPECT_EQ(knownGroups, (std::vector<std::size_t>{2, 2}));
}

// A module may take groups out of its array (it takes them back): the manager's are what each
// module left, the others' untouched.
TEST_F(CInstrumentManagerTest, WhatAModuleLeavesInItsArrayIsWhatCounts) {
    // Owns the group that alpha takes out, since the manager no longer holds it and will not
    // delete it.
    std::vector<std::unique_ptr<ViscometerGroup>> takenBack;
    // Changed between the two searches, while no search thread is there to read it.
    int search = 0;
    m_behaviour = [&](const std::string& module, const std::string& function, ViscometerGroupArray** groups) {
        if (function != "CreateInstruments")
            return;
        if (search == 0) {
            (*groups)->Add(new TestGroup(module == "alpha" ? L"A1" : L"B1", &m_deletions, nullptr));
        } else if (module == "alpha") {
            // Runs from the end, so that removing an entry does not move those still to be looked
            // at.
            for (int i = (*groups)->GetSize() - 1; i >= 0; --i) {
                if ((*groups)->GetAt(i)->getType() == L"A1") {
                    takenBack.emplace_back((*groups)->GetAt(i));
                    (*groups)->RemoveAt(i);
                }
            }
            (*groups)->Add(new TestGroup(L"A2", &m_deletions, nullptr));
        }
    };
    m_manager->beginInstrumentSearch();
    ASSERT_TRUE(pumpUntil([&] { return !m_manager->instrumentSearchRunning(); }));
    search = 1;
    m_manager->beginInstrumentSearch();
    ASSERT_TRUE(pumpUntil([&] { return !m_manager->instrumentSearchRunning(); }));

    // The first search may leave A1 and B1 in either order. With A1 taken out and A2 added at the
    // end, the result is the same both ways.
    EXPECT_EQ(groupTypes(), (std::vector<std::wstring>{L"B1", L"A2"}));
    ASSERT_EQ(takenBack.size(), 1u);
}

// A module that initialises its instruments for long holds back no other module's groups, nor those
// it hands over itself (notifyMonitors from its search thread) before it is done.
TEST_F(CInstrumentManagerTest, AModuleStillSearchingHoldsBackNoGroupThatWasFound) {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    m_behaviour = [&](const std::string& module, const std::string& function, ViscometerGroupArray** groups) {
        if (function != "CreateInstruments")
            return;
        if (module == "beta") {
            (*groups)->Add(new TestGroup(L"B1", &m_deletions, nullptr));
            return;
        }
        (*groups)->Add(new TestGroup(L"A1", &m_deletions, nullptr));
        // Hands A1 over while this call is still running. Without it, A1 would have to wait until
        // alpha returned.
        m_manager->notifyMonitors();
        std::unique_lock lock(mutex);
        // Holds alpha here until the case sets release, so the checks in between are sure to run
        // during an unfinished search.
        APPCORE::SearchStop::wait(lock, released, [&] { return release; });
        (*groups)->Add(new TestGroup(L"A2", &m_deletions, nullptr));
    };

    m_manager->beginInstrumentSearch();
    ASSERT_TRUE(pumpUntil([&] { return groupTypes().size() == 2; }));
    EXPECT_EQ(sorted(groupTypes()), (std::vector<std::wstring>{L"A1", L"B1"}));
    EXPECT_TRUE(m_manager->instrumentSearchRunning());
    ASSERT_FALSE(m_monitor.m_changes.empty());
    EXPECT_EQ(m_monitor.m_changes.back(), 2) << "the monitors know them";
    // Either group may have come first, so the order seen now is kept to check that it does not
    // change later.
    const std::vector<std::wstring> found = groupTypes();
    {
        // The flag is set under the mutex that the waiting module holds while testing it.
        // Otherwise the change could fall between its test and its sleep, and the wake-up would be
        // lost.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();

    ASSERT_TRUE(pumpUntil([&] { return !m_manager->instrumentSearchRunning(); }));
    // A1 was handed over early and is still in alpha's array at the end, yet must not be added
    // twice; A2 alone is new.
    EXPECT_EQ(groupTypes(), (std::vector<std::wstring>{found[0], found[1], L"A2"}));
}

TEST_F(CInstrumentManagerTest, StoppingTheSearchEndsTheWaitsOfItsModules) {
    std::atomic<bool> waiting{false};
    std::atomic<bool> stopped{false};
    m_behaviour = [&](const std::string& module, const std::string& function, ViscometerGroupArray** groups) {
        if (function != "CreateInstruments" || module != "alpha")
            return;
        (*groups)->Add(new TestGroup(L"A1", &m_deletions, nullptr));
        // Searches for instruments that never answer.
        std::mutex mutex;
        // Nothing notifies this and the condition below is always false, so the stop alone can end
        // the wait.
        std::condition_variable never;
        std::unique_lock lock(mutex);
        waiting = true;
        // True only if the wait gave up with its condition unmet and the stop is also visible to
        // the module through requested().
        stopped = !APPCORE::SearchStop::wait(lock, never, [] { return false; }) &&
                  APPCORE::SearchStop::requested();
    };

    m_manager->beginInstrumentSearch();
    // Makes sure the module has reached its wait, so that the stop meets a search in progress and
    // not one that has yet to begin.
    ASSERT_TRUE(pumpUntil([&] { return waiting.load(); }));
    EXPECT_TRUE(m_manager->instrumentSearchRunning());
    m_manager->stopInstrumentSearch();
    // The end of the search is awaited with messages being dispatched, so that alpha's group can
    // reach the manager before it is checked.
    ASSERT_TRUE(pumpUntil([&] { return !m_manager->instrumentSearchRunning(); }));
    EXPECT_TRUE(stopped.load());
    // What the module found before the stop is the manager's, and goes with it.
    EXPECT_EQ(groupTypes(), std::vector<std::wstring>{L"A1"});
    m_manager->removeMonitor(m_monitorHandle);
    m_manager->shutdown();
    EXPECT_EQ(m_deletions, 1);
}

// Both modules wait at once, each on its search thread, and the stop ends both.
TEST_F(CInstrumentManagerTest, ShutdownStopsAndWaitsForEveryModulesSearch) {
    // Reaches 2 only when both modules are inside their calls together, which would not happen if
    // one were searched after the other.
    std::atomic<int> waiting{0};
    m_behaviour = [&](const std::string& module, const std::string& function, ViscometerGroupArray** groups) {
        if (function != "CreateInstruments")
            return;
        (*groups)->Add(new TestGroup(module == "alpha" ? L"A1" : L"B1", &m_deletions, nullptr));
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        ++waiting;
        APPCORE::SearchStop::wait(lock, never, [] { return false; });
    };
    m_manager->beginInstrumentSearch();
    ASSERT_TRUE(pumpUntil([&] { return waiting.load() == 2; }));
    m_manager->removeMonitor(m_monitorHandle);
    m_manager->shutdown(); // returns: the search ended, its groups deleted with the manager's
    // The case dispatches no messages after the shutdown, so groups still on their way from the
    // search threads must be dealt with by the shutdown itself.
    EXPECT_EQ(m_deletions, 2);
    EXPECT_FALSE(m_manager->instrumentSearchRunning());
}

// Adds an application whose main window is the fake frame, and three closed groups: index 0 is A1,
// 1 is A2 and 2 is B1.
class CInstrumentManagerLayoutTest : public CInstrumentManagerTest {
protected:
    void SetUp() override {
        CInstrumentManagerTest::SetUp();
        m_application.m_pMainWnd = &m_mainFrame;
        addGroups({{"alpha", {L"A1", L"A2"}}, {"beta", {L"B1"}}}, &m_mainFrame);
        // Polls rather than searches, because a poll calls the modules in turn and so gives the
        // groups fixed indexes, which the layout lines refer to.
        m_manager->pollForInstruments();
    }

    CChildFrame* frameOf(int group) { return m_manager->getGroup(group)->getFrame(); }

    // Builds a frame of 300 by 200 with a fixed minimised y of -1. For example, placement(2, 40,
    // 50, 160) gives the rectangle 40, 50, 340, 250 and the minimised position 160, -1.
    static WINDOWPLACEMENT placement(int showCommand, int left, int top, int minX) {
        WINDOWPLACEMENT p;
        p.showCmd = static_cast<platform::ui::UINT>(showCommand);
        p.rcNormalPosition = platform::ui::CRect(left, top, left + 300, top + 200);
        p.ptMinPosition = platform::ui::CPoint(minX, -1);
        return p;
    }

    static std::wstring storedLayout() {
        std::wstring text;
        reg::readString(reg::kLocalMachine, kProductKey, L"Instrument Windows", &text);
        return text;
    }

    platform::ui::CWinApp m_application;
    FakeMainFrame m_mainFrame;
};

TEST_F(CInstrumentManagerLayoutTest, LayoutRoundTripsInZOrder) {
    // Viewing 0 and then 2 leaves 2 on top, so the saved text must start with 0.
    m_manager->viewGroup(0);
    m_manager->viewGroup(2);
    m_mainFrame.m_placements[frameOf(0)] = placement(1, 10, 20, -1);
    m_mainFrame.m_placements[frameOf(2)] = placement(2, 40, 50, 160);

    m_manager->saveWindowLayout();
    // Bottom of the z-order first.
    EXPECT_EQ(storedLayout(), L"0,1,10,20,310,220,-1,-1,A1 COM1,\n2,2,40,50,340,250,160,-1,B1 COM1,\n");

    // Fetched while the groups are open, as a hidden group gives a null frame.
    CChildFrame* frame0 = frameOf(0);
    CChildFrame* frame2 = frameOf(2);
    EXPECT_TRUE(m_manager->hideGroup(0));
    EXPECT_TRUE(m_manager->hideGroup(2));
    // Without this the old placements would still be there, and the checks below would pass even
    // if nothing were restored.
    m_mainFrame.m_placements.clear();

    m_manager->restoreWindowLayout();

    // Lines are replayed from the bottom frame up, each opened on top of the last, which brings
    // back the saved order.
    EXPECT_EQ(m_mainFrame.m_zOrder, (std::vector<CChildFrame*>{frame2, frame0}));
    ASSERT_EQ(m_mainFrame.m_placements.size(), 2u);
    const WINDOWPLACEMENT& restored = m_mainFrame.m_placements[frame2];
    EXPECT_EQ(restored.flags, 0u);
    EXPECT_EQ(restored.showCmd, 2u);
    EXPECT_EQ(restored.rcNormalPosition.left, 40);
    EXPECT_EQ(restored.rcNormalPosition.bottom, 250);
    EXPECT_EQ(restored.ptMinPosition.x, 160);
    EXPECT_EQ(restored.ptMinPosition.y, -1);
}

// The modules are searched side by side, so a group may come at another index than when the layout
// was saved: a named line opens its own group wherever it now stands, one without a name (an older
// layout) the group at its index.
TEST_F(CInstrumentManagerLayoutTest, ANamedLineFindsItsGroupWhateverItsIndex) {
    // The first line has index 0 but names B1, so it opens group 2. The second has no name and
    // opens group 1 by index. The third names a group that does not exist and opens nothing, even
    // though other groups are there.
    ASSERT_EQ(reg::writeString(reg::kLocalMachine, kProductKey, L"Instrument Windows",
                               L"0,1,0,0,10,10,0,0,B1 COM1,\n1,1,0,0,10,10,0,0,\n5,1,0,0,10,10,0,0,Z9 COM4,\n"),
              reg::kSuccess);
    m_manager->restoreWindowLayout();
    // Group 1 was opened last and so lies on top. Group 0 stays closed, which shows that the name
    // won over the index in the first line.
    EXPECT_EQ(m_mainFrame.m_zOrder, (std::vector<CChildFrame*>{frameOf(1), frameOf(2)}));
}

TEST_F(CInstrumentManagerLayoutTest, RestoreSkipsBadLinesAndReadsAtMost39) {
    std::wstring layout;
    layout += L"7,1,0,0,10,10,0,0,\n"; // no such group
    layout += L",1,0,0,10,10,0,0,\n";  // empty first field
    layout += L"1,,0,0,10,10,0,0,\n";  // empty field
    layout += L"1,1,0,0,10,\n";        // cut short
    // The one valid line among the first 39: show command 3, rectangle 5, 6, 7, 8 and minimised
    // position 9, 10.
    layout += L"0,3,5,6,7,8,9,10\n";   // no comma at the end is fine
    // Five lines stand so far, so 34 more for a group that does not exist bring the count to 39.
    // The size limit is not reached, as that comes to well under 1000 characters.
    while (layout.size() < 2000 && std::count(layout.begin(), layout.end(), L'\n') < 39)
        layout += L"9,1,0,0,10,10,0,0,\n";
    // Correct in itself and for an existing group, so group 2 would open if the limit of 39 lines
    // were not kept.
    layout += L"2,1,0,0,10,10,0,0,\n"; // the 40th line
    layout += L"1,1,0,0,10,10,0,0,";   // no line break: not a line
    ASSERT_EQ(std::count(layout.begin(), layout.end(), L'\n'), 40);
    ASSERT_EQ(reg::writeString(reg::kLocalMachine, kProductKey, L"Instrument Windows", layout),
              reg::kSuccess);

    m_manager->restoreWindowLayout();

    // Group 1 would be here had one of the damaged lines or the unfinished last one been accepted,
    // and group 2 had the 40th been read.
    ASSERT_EQ(m_mainFrame.m_zOrder, std::vector<CChildFrame*>{frameOf(0)});
    const WINDOWPLACEMENT& restored = m_mainFrame.m_placements[frameOf(0)];
    EXPECT_EQ(restored.showCmd, 3u);
    EXPECT_EQ(restored.rcNormalPosition.right, 7);
    EXPECT_EQ(restored.ptMinPosition.y, 10);
}

} // namespace
