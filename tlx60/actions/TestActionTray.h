#pragma once

#include "framework/IActionThreadWatcher.h"
#include "framework/IActionWatcher.h"
#include "kincore/IPreheatableCollection.h"
#include "kincore/NullAction.h"
#include "kincore/TestActionTray.h"
#include "platform/system/Export.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IAction;
class IConfigParameter;
class UINT16DataItem;
} // namespace ORVANTA_CMN

namespace KV_COMMON {
class IKinematicInstrument;
}

namespace TLX60 {

// The sample tray of one TLX62 tube. Keeps the user's test actions by position on the tray's action
// thread and puts the service actions the instrument needs between them while the tray runs: the
// homing of the tray motors at the start, the preheat parameters of the next sample before each test,
// and, for a serialized preheat, the start of that preheat (with a tray move where the preheat cannot
// follow a test). Every service action leaves the list once it has run, so positions seen by the user
// (test indices) and positions on the thread (real indices) differ only by the service actions
// waiting to run. Marks the tube busy on the instrument while the tray runs; pauses after the current
// test on request and, on firmware above 1.12 as the instrument's "End Of Tray Pause" says, after the
// last position.
//
// A run lasts from start until its thread has told its end and the list has been reset; start,
// insertAction and removeAction called after the thread has stopped but before that reset wait for
// it, so that the reset cannot take what they put in.
//
// Threads: the user-interface thread calls the tray and preheat operations; the tray's thread calls
// the watcher operations. The tray must be held by the shared pointer create returns; it stops its
// thread before it goes.
class ORVANTA_EXPORT TestActionTray : public KV_COMMON::TestActionTray,
                                      public KV_COMMON::IPreheatableCollection,
                                      public ORVANTA_CMN::IActionWatcher,
                                      public ORVANTA_CMN::IActionThreadWatcher,
                                      public std::enable_shared_from_this<TestActionTray> {
public:
    // Room on the thread beyond the visible positions for the service actions waiting to run.
    static constexpr std::uint8_t TRAY_SIZE_CORRECTION = 4;

    // The tray of the tube, as many positions as the instrument's tray has, all empty. The
    // instrument must outlive the tray.
    static std::shared_ptr<KV_COMMON::ITestActionTray> create(KV_COMMON::IKinematicInstrument& instrument,
                                                              std::uint8_t tubeIndex);
    // The same with empty positions that last nullRunTime when they run (trays under test).
    static std::shared_ptr<KV_COMMON::ITestActionTray> create(KV_COMMON::IKinematicInstrument& instrument,
                                                              std::uint8_t tubeIndex,
                                                              std::chrono::milliseconds nullRunTime);

    // The trays of the instrument's tube that create made and that still live: whether one runs, and
    // aborting those that run (as abort does). What the instrument's own tray operations answer for
    // the trays its views hold (the end of the session aborts them through the instrument).
    // User-interface thread.
    static bool runningOn(const KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tubeIndex);
    static void abortRunningOn(const KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tubeIndex);
    // What an abort of such a running tray cuts off: the test (index from 0) stopped in its
    // measurement, or whose results are stored and whose wash is not done, and the tests not run;
    // and the tests whose result rows still wait to be stored.
    struct RunProgress {
        enum class Cut { none, measurement, wash };
        struct Test {
            std::uint8_t index = 0;
            std::wstring sampleID;
        };
        Cut cut = Cut::none;
        Test cutTest;
        std::vector<Test> notRun;
        std::vector<Test> waiting;
    };
    // False when no such tray runs.
    static bool runProgressOn(const KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tubeIndex,
                              RunProgress& progress);

    TestActionTray(const TestActionTray&) = delete;
    TestActionTray& operator=(const TestActionTray&) = delete;
    // Stops the thread first: it calls back into the tray.
    ~TestActionTray() override;

    // ITestActionTray, by test index.
    std::shared_ptr<ORVANTA_CMN::ErrorInfo> actionError(std::uint8_t index) override;
    ORVANTA_CMN::ActionStatus actionStatus(std::uint8_t index) override;
    std::uint8_t currentRunningIndex() override;
    std::shared_ptr<ORVANTA_CMN::IAction> getAction(std::uint8_t index) override;
    std::uint8_t getTraySize() const override;
    bool insertAction(std::shared_ptr<ORVANTA_CMN::IAction> action, std::uint8_t index, bool shift) override;
    // Only while the position before can be changed too.
    bool modifiablePosition(std::uint8_t index) override;
    // afterCurrent: once the running test has ended (a service action ending does not count).
    void pause(bool afterCurrent) override;
    bool pausePending() override;
    bool removeAction(std::uint8_t index, bool shift) override;
    void resume() override;
    bool setTraySize(std::uint8_t size) override;
    // Refused while the tray runs.
    bool start(std::shared_ptr<ORVANTA_CMN::IActionWatcher> actionWatcher,
               std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> threadWatcher) override;

    // IPreheatableCollection: the position's "Preheat Type Setting".
    void disablePreheat(std::uint8_t index) override;
    void disablePreheatAll() override;
    void enablePreheat(std::uint8_t index) override;
    void enablePreheatAll() override;
    bool preheatEnabled(std::uint8_t index) override;

    // IActionWatcher: a service action of the tray is shown under the position the tray is at.
    void onActionBegin(const std::wstring& context) override;
    void onActionFinish(const std::wstring& context) override;
    void onActionStatus(const std::wstring& context, const std::wstring& status) override;

    // IActionThreadWatcher
    void onPauseThread(std::uint8_t position) override;
    // Before a test: the preheat of the sample after it.
    void onPreAction(std::uint8_t position) override;
    // After an action: service actions leave, a pending pause takes effect after a test, the spare
    // entries are cleared after the last position. After a test whose result is held in memory only
    // (KV_COMMON::IWaitingResults), the tray does not go on to its next sample until it is on disk:
    // the action tells the error monitor, its line says why, and the tray goes on by itself, looked at
    // every kHoldRecheck of the host clock; an abort of the tray's thread ends the hold, a pause at
    // once pauses the tray in the hold (which goes on after the resume), and a pause after the
    // current test asked for meanwhile pauses the tray once the hold ends.
    void onPostAction(std::uint8_t position) override;
    static constexpr std::chrono::milliseconds kHoldRecheck{1000};
    void onResumeThread(std::uint8_t position) override;
    void onThreadBegin() override;
    void onThreadFinish() override;

private:
    TestActionTray(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tubeIndex,
                   std::chrono::milliseconds nullRunTime);

    static std::vector<std::shared_ptr<TestActionTray>> LiveTraysOn(const KV_COMMON::IKinematicInstrument& instrument,
                                                                    std::uint8_t tubeIndex);

    void AddHomeTrayAction(std::uint8_t position);
    void AddMoveTrayAction(std::uint8_t position, std::uint8_t sample);
    void AddStartPreheatAction(std::uint8_t position);
    // With a test action: the preheat parameters of that test; without: the preheat action's own.
    void AddPreheatParamsAction(std::uint8_t position,
                                const std::shared_ptr<ORVANTA_CMN::IAction>& testAction);
    void SetupNextActionPreheat(std::uint8_t position);
    // The test's "Preheat Type" (0 when it has none) and the item holding it.
    static std::uint16_t TestPreheatType(const std::shared_ptr<ORVANTA_CMN::IAction>& action,
                                         std::shared_ptr<ORVANTA_CMN::UINT16DataItem>* item = nullptr);
    // A preheat of minimum or maximum time at the start of a run becomes a serialized preheat.
    static void VerifyInitialPreheatType(const std::shared_ptr<ORVANTA_CMN::IAction>& action);
    bool PauseTrayAtEnd() const;
    void HoldWhileResultsInMemoryOnly(const std::shared_ptr<ORVANTA_CMN::IAction>& test, std::uint8_t position);
    std::wstring ServiceContext() const;
    bool IsNull(const std::shared_ptr<ORVANTA_CMN::IAction>& action) const;
    // Returns once no run is open or the thread runs (an open run whose thread has stopped is
    // resetting the list at its end). Never called on the tray's thread.
    void AwaitEndOfLastRun();
    void SetRunOpen(bool open);
    std::shared_ptr<ORVANTA_CMN::IActionWatcher> ActionWatcher();
    std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> ThreadWatcher();

    // The caller's watchers; replaced by start while the thread of an earlier run may still be
    // telling its end.
    std::mutex m_watcherLock;
    std::shared_ptr<ORVANTA_CMN::IActionWatcher> m_actionWatcher;
    std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> m_threadWatcher;
    KV_COMMON::IKinematicInstrument& m_instrument;
    // The position up to which the next sample's preheat has been set up; the tray thread's.
    std::uint8_t m_lastPreheatPosition = 0;
    // Guards the list operations; taken before m_pauseLock and the thread's own lock.
    std::mutex m_trayLock;
    std::mutex m_pauseLock;
    bool m_pausePending = false;
    // Taken before the thread's own lock, never with m_trayLock held.
    std::mutex m_runLock;
    std::condition_variable m_runEnded;
    bool m_runOpen = false;
};

} // namespace TLX60
