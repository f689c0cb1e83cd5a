/*
 * Runs a tube's sample tray by weaving service actions into the list of tests that the tray's
 * thread works through. start puts the homing and the first sample's preheat in front of the list,
 * opens the run and starts the thread, which then calls back: onPreAction inserts the next
 * sample's preheat, onPostAction takes finished service actions out, holds the tray and applies
 * pauses, and onThreadFinish resets the list and closes the run. The user's side speaks in test
 * indices, which are translated to thread positions under m_trayLock. A process-wide list of weak
 * pointers lets the instrument find, question and abort the trays that views hold.
 */
#include "tlx60/actions/TestActionTray.h"

#include "framework/ActionDescription.h"
#include "framework/ActionThreadWatcherFromThis.h"
#include "framework/ActionWatcherFromThis.h"
#include "framework/BoolDataItem.h"
#include "framework/CopyParameterValue.h"
#include "framework/HostClock.h"
#include "framework/IAction.h"
#include "framework/IActionThread.h"
#include "framework/IConfigurable.h"
#include "framework/NumericDataItems.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IWaitingResults.h"
#include "kincore/PreheatTypes.h"
#include "tlx60/actions/CommonTestAction.h"
#include "tlx60/actions/HomeTrayAction.h"
#include "tlx60/actions/PreheatSampleAction.h"
#include "tlx60/actions/SendPreheatParamsAction.h"
#include "tlx60/actions/TrayPositionAction.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace TLX60 {

namespace {

constexpr const wchar_t* kPreheatTypeKey = L"Preheat Type";
constexpr const wchar_t* kEndOfTrayPauseKey = L"End Of Tray Pause";
// Firmware up to this version always pauses after the last position.
constexpr double kEndOfTrayPauseFirmware = 1.12;
// In a context this marks a field that has no value; a missing sample number is how onActionBegin
// recognises a service action.
constexpr std::uint16_t kNoIndex = KV_COMMON::ITestActionTray::INVALID_INDEX;
// Elevation of a tray move the tray makes for a preheat.
namespace testactiontray {
constexpr std::uint16_t kElevationDown = 0;
} // namespace testactiontray

// Null in gives null out, so callers may pass an empty position or no test at all and need just
// one check on the result.
std::shared_ptr<ORVANTA_CMN::IConfigurable> configurable(const std::shared_ptr<ORVANTA_CMN::IAction>& action) {
    return std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(action);
}

// The trays create made, held by their owners (the tray views): the instrument's tray operations
// reach them here.
struct MadeTrays {
    // Held while the list is read or changed, not while a tray is worked on: LiveTraysOn hands out
    // strong pointers for that.
    std::mutex lock;
    std::vector<std::weak_ptr<TestActionTray>> trays;
};

// A function-local static, so it is made once on first use even when several threads create trays
// together.
MadeTrays& madeTrays() {
    static MadeTrays made;
    return made;
}

} // namespace

std::shared_ptr<KV_COMMON::ITestActionTray> TestActionTray::create(KV_COMMON::IKinematicInstrument& instrument,
                                                                   std::uint8_t tubeIndex) {
    return create(instrument, tubeIndex, KV_COMMON::NullAction::kRunTime);
}

std::shared_ptr<KV_COMMON::ITestActionTray> TestActionTray::create(KV_COMMON::IKinematicInstrument& instrument,
                                                                   std::uint8_t tubeIndex,
                                                                   std::chrono::milliseconds nullRunTime) {
    // The constructor is private, which std::make_shared cannot reach, hence the plain new.
    auto tray = std::shared_ptr<TestActionTray>(new TestActionTray(instrument, tubeIndex, nullRunTime));
    MadeTrays& made = madeTrays();
    std::lock_guard lock(made.lock);
    // Dropping the dead entries on each create keeps the list from growing as views come and go.
    std::erase_if(made.trays, [](const std::weak_ptr<TestActionTray>& old) { return old.expired(); });
    made.trays.push_back(tray);
    return tray;
}

// Each match is returned as a strong pointer, so a tray cannot disappear while the caller asks or
// aborts it, and the list's lock is already released by then. A tray matches by the address of its
// instrument and by its tube.
std::vector<std::shared_ptr<TestActionTray>> TestActionTray::LiveTraysOn(const KV_COMMON::IKinematicInstrument& instrument,
                                                                       std::uint8_t tubeIndex) {
    std::vector<std::shared_ptr<TestActionTray>> live;
    MadeTrays& made = madeTrays();
    std::lock_guard lock(made.lock);
    for (const std::weak_ptr<TestActionTray>& entry : made.trays)
        if (auto tray = entry.lock(); tray && &tray->m_instrument == &instrument && tray->TubeIndex() == tubeIndex)
            live.push_back(std::move(tray));
    return live;
}

bool TestActionTray::runningOn(const KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tubeIndex) {
    const auto trays = LiveTraysOn(instrument, tubeIndex);
    return std::any_of(trays.begin(), trays.end(), [](const auto& tray) { return tray->running(); });
}

void TestActionTray::abortRunningOn(const KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tubeIndex) {
    for (const auto& tray : LiveTraysOn(instrument, tubeIndex))
        if (tray->running())
            tray->abort();
}

// Reports on the first running tray found and leaves progress untouched when none runs. Each test
// is sorted by two facts, its status and whether it is disabled: running and enabled gives a
// measurement cut, running and disabled a wash cut, not started and enabled a test not run;
// completed, or disabled without having been stopped, is left out.
bool TestActionTray::runProgressOn(const KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tubeIndex,
                                   RunProgress& progress) {
    using Cut = RunProgress::Cut;
    for (const auto& tray : LiveTraysOn(instrument, tubeIndex)) {
        if (!tray->running())
            continue;
        progress = RunProgress();
        for (std::uint8_t index = 0; index < tray->getTraySize(); ++index) {
            const std::shared_ptr<ORVANTA_CMN::IAction> test = tray->getAction(index);
            if (!test || std::dynamic_pointer_cast<KV_COMMON::NullAction>(test))
                continue;
            const ORVANTA_CMN::ActionStatus status = tray->actionStatus(index);
            // A test is disabled once its results are stored (or its failure is), and completed
            // once its tube is washed; a pause at once stops it, to run again on resume.
            const bool stopped = status == ORVANTA_CMN::ActionRunning || status == ORVANTA_CMN::ActionAborted;
            const RunProgress::Test entry{index, test->getID()};
            // Judged apart from the status, so a completed test, or the one that is cut off, can
            // also be listed as waiting.
            if (auto* results = dynamic_cast<KV_COMMON::IWaitingResults*>(test.get());
                results && !results->whyResultsWait().empty())
                progress.waiting.push_back(entry);
            if (status == ORVANTA_CMN::ActionCompleted || (test->disabled() && !stopped))
                continue;
            // There is one cut test at most: a further stopped test found after it is listed as
            // not run.
            if (stopped && progress.cut == Cut::none) {
                progress.cut = test->disabled() ? Cut::wash : Cut::measurement;
                progress.cutTest = entry;
            } else {
                progress.notRun.push_back(entry);
            }
        }
        return true;
    }
    return false;
}

// The base tray is made larger than the instrument's by the service room: 12 positions give 16
// entries. getTraySize and setTraySize convert by the same amount.
TestActionTray::TestActionTray(KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tubeIndex,
                               std::chrono::milliseconds nullRunTime)
    : KV_COMMON::TestActionTray(tubeIndex, static_cast<std::uint8_t>(instrument.traySize(tubeIndex) + TRAY_SIZE_CORRECTION),
                                nullRunTime),
      m_instrument(instrument) {}

TestActionTray::~TestActionTray() {
    // The thread's watchers point here: it must end before the tray's members go.
    try {
        TrayThread()->abort();
    } catch (...) {
        // The thread's own destructor stops it all the same.
    }
}

// ---- ITestActionTray ----

std::shared_ptr<ORVANTA_CMN::ErrorInfo> TestActionTray::actionError(std::uint8_t index) {
    // Translation and lookup share one lock, because onPostAction removes service actions under
    // it; a removal between the two steps would shift the list and the index would point at the
    // neighbouring test.
    std::lock_guard lock(m_trayLock);
    return KV_COMMON::TestActionTray::actionError(DetermineRealIndex(index));
}

ORVANTA_CMN::ActionStatus TestActionTray::actionStatus(std::uint8_t index) {
    std::lock_guard lock(m_trayLock);
    return KV_COMMON::TestActionTray::actionStatus(DetermineRealIndex(index));
}

std::uint8_t TestActionTray::currentRunningIndex() {
    std::lock_guard lock(m_trayLock);
    // Asked first, so that with no action running the caller gets INVALID_INDEX and not a
    // translated leftover position.
    if (!currentAction())
        return INVALID_INDEX;
    return DetermineTestIndex(KV_COMMON::TestActionTray::currentRunningIndex());
}

std::shared_ptr<ORVANTA_CMN::IAction> TestActionTray::getAction(std::uint8_t index) {
    return KV_COMMON::TestActionTray::getAction(DetermineRealIndex(index));
}

std::uint8_t TestActionTray::getTraySize() const {
    const std::uint8_t real = KV_COMMON::TestActionTray::getTraySize();
    // 16 entries show as 12 positions; a base size of 4 or less gives 0, where a plain subtraction
    // would wrap round to a large number.
    return real > TRAY_SIZE_CORRECTION ? static_cast<std::uint8_t>(real - TRAY_SIZE_CORRECTION) : 0;
}

// Puts an action in front of the one at the index (shift) or in its place. What is there must
// exist and not have started, so a running or finished test is not displaced. Returns false with
// the list unchanged when the index is past the tray or the position is taken up by the run.
bool TestActionTray::insertAction(std::shared_ptr<ORVANTA_CMN::IAction> action, std::uint8_t index, bool shift) {
    AwaitEndOfLastRun();
    std::lock_guard lock(m_trayLock);
    if (!action || index >= getTraySize())
        return false;
    const std::uint8_t real = DetermineRealIndex(index);
    const std::shared_ptr<ORVANTA_CMN::IAction> existing = TrayThread()->getAction(real);
    if (!existing || existing->status() != ORVANTA_CMN::ActionNotStarted)
        return false;
    // At the very last entry there is nothing to push back, so a shift there replaces the entry as
    // an insert without shift does.
    const bool insertBefore = shift && real < GetRealSize() - 1;
    if (!insertBefore && !TrayThread()->removeAction(real, false))
        return false;
    // The context carries the test index, not the thread position, as watchers know positions by
    // the user's count.
    action->setContext(FormatContext(TubeIndex(), index, kNoIndex));
    const bool added = AddAction(std::move(action), real, false);
    if (!added && !insertBefore) {
        // The position keeps what it held rather than going missing.
        TrayThread()->addAction(existing, real, false);
    }
    // The tests pushed back still carry their old index in their contexts: after an insert at 3,
    // those from 4 on are renumbered.
    if (added && shift)
        ModifyContexts(static_cast<std::uint8_t>(index + 1));
    return added;
}

bool TestActionTray::modifiablePosition(std::uint8_t index) {
    if (!KV_COMMON::TestActionTray::modifiablePosition(index))
        return false;
    // While the test before it runs, this position's preheat has already been set up from its
    // parameters by onPreAction, so changing it then would leave the preheat out of step with the
    // test. Position 0 has none before it.
    return index == 0 || KV_COMMON::TestActionTray::modifiablePosition(static_cast<std::uint8_t>(index - 1));
}

// The two kinds take different paths: a pause after the current test just sets a flag, which
// onPostAction picks up on the tray's thread, while a pause at once goes straight to the base
// tray.
void TestActionTray::pause(bool afterCurrent) {
    if (afterCurrent) {
        std::lock_guard lock(m_pauseLock);
        m_pausePending = true;
        return;
    }
    KV_COMMON::TestActionTray::pause(false);
}

bool TestActionTray::pausePending() {
    std::lock_guard lock(m_pauseLock);
    return m_pausePending;
}

bool TestActionTray::removeAction(std::uint8_t index, bool shift) {
    AwaitEndOfLastRun();
    std::lock_guard lock(m_trayLock);
    if (index >= getTraySize())
        return false;
    const bool removed = RemoveAction(DetermineRealIndex(index), shift, false);
    // With a shift the following test has moved into this index, so renumbering begins here and
    // not one further on as after an insert.
    if (removed && shift)
        ModifyContexts(index);
    return removed;
}

void TestActionTray::resume() {
    // Set before the thread goes on: a thread that ended quickly would mark the tube idle first,
    // and a late busy mark would then stay.
    m_instrument.setBusyFlag(true, TubeIndex());
    {
        std::lock_guard lock(m_pauseLock);
        // A resume also withdraws a pause after the current test that was asked for but has not
        // yet taken effect.
        m_pausePending = false;
    }
    KV_COMMON::TestActionTray::resume();
}

bool TestActionTray::setTraySize(std::uint8_t size) {
    return KV_COMMON::TestActionTray::setTraySize(static_cast<std::uint8_t>(size + TRAY_SIZE_CORRECTION));
}

// Builds the front of the list in running order. For a first test T with a serialized preheat the
// list becomes home, parameters, move, start preheat, T, which uses all four spare entries of
// TRAY_SIZE_CORRECTION; otherwise it is home, parameters, T.
bool TestActionTray::start(std::shared_ptr<ORVANTA_CMN::IActionWatcher> actionWatcher,
                           std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> threadWatcher) {
    // The service actions of a start belong in front of a list that has not begun.
    AwaitEndOfLastRun();
    if (running())
        return false;
    // The first sample's preheat is set up here. From 0, the test at position 0 is the first to
    // look ahead, to position 1.
    m_lastPreheatPosition = 0;
    AddHomeTrayAction(0);
    const std::shared_ptr<ORVANTA_CMN::IAction> first = getAction(0);
    // Before the parameters are copied and the type is tested below, so that both see the type as
    // changed.
    VerifyInitialPreheatType(first);
    AddPreheatParamsAction(1, first);
    if (TestPreheatType(first) == KV_COMMON::SerializePreheat) {
        // The tray goes to the position before the sample to be preheated; for the first sample
        // that is taken to be the last one, 11 on a tray of 12.
        AddMoveTrayAction(2, static_cast<std::uint8_t>(getTraySize() - 1));
        AddStartPreheatAction(3);
    }
    {
        std::lock_guard lock(m_watcherLock);
        m_actionWatcher = std::move(actionWatcher);
        m_threadWatcher = std::move(threadWatcher);
    }

    // Marked busy before the thread may already be done with a short list and mark it idle.
    m_instrument.setBusyFlag(true, TubeIndex());
    // Opened before the thread starts. Opened afterwards, it could follow the closing by a very
    // short run, and AwaitEndOfLastRun would then wait for an end that has already passed.
    SetRunOpen(true);
    const bool started = TrayThread()->start(std::make_shared<ORVANTA_CMN::ActionWatcherFromThis>(this),
                                             std::wstring(),
                                             std::make_shared<ORVANTA_CMN::ActionThreadWatcherFromThis>(this));
    // No thread runs, so no onThreadFinish will come to close the run and free the tube; both are
    // undone here.
    if (!started) {
        SetRunOpen(false);
        m_instrument.setBusyFlag(false, TubeIndex());
    }
    return started;
}

// ---- IPreheatableCollection ----

void TestActionTray::disablePreheat(std::uint8_t index) {
    const auto action = configurable(getAction(index));
    if (!action)
        return;
    const auto setting = action->getConfigParameter(CommonTestAction::kPreheatTypeSettingKey, 0);
    if (const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(setting))
        item->setDataValue(KV_COMMON::NoPreheat);
    else if (setting)
        setting->setValue(L"0", false);
}

void TestActionTray::disablePreheatAll() {
    for (unsigned index = 0; index < getTraySize(); ++index)
        disablePreheat(static_cast<std::uint8_t>(index));
}

void TestActionTray::enablePreheat(std::uint8_t index) {
    const auto action = configurable(getAction(index));
    if (!action)
        return;
    const auto setting = action->getConfigParameter(CommonTestAction::kPreheatTypeSettingKey, 0);
    const auto type = action->getConfigParameter(kPreheatTypeKey, 0);
    // Copies from the type to the setting. A test whose type is itself NoPreheat therefore still
    // counts as not enabled in preheatEnabled.
    if (setting && type)
        ORVANTA_CMN::CopyParameterValue(*type, *setting);
}

void TestActionTray::enablePreheatAll() {
    for (unsigned index = 0; index < getTraySize(); ++index)
        enablePreheat(static_cast<std::uint8_t>(index));
}

bool TestActionTray::preheatEnabled(std::uint8_t index) {
    const auto action = configurable(getAction(index));
    if (!action)
        return false;
    const auto setting = std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(
        action->getConfigParameter(CommonTestAction::kPreheatTypeSettingKey, 0));
    return setting && setting->getValue() != KV_COMMON::NoPreheat;
}

// ---- IActionWatcher ----

void TestActionTray::onActionBegin(const std::wstring& context) {
    std::wstring shown = context;
    std::uint8_t tube = kNoIndex;
    std::uint8_t sample = kNoIndex;
    ParseContext(context, tube, sample);
    if (tube == TubeIndex() && sample == kNoIndex) {
        // Takes the tray lock itself; none is held here.
        std::uint8_t position = currentRunningIndex();
        // Covers both a position among the spare entries and INVALID_INDEX when it lies past the
        // tray: the last position is shown.
        if (position >= getTraySize())
            position = static_cast<std::uint8_t>(getTraySize() - 1);
        shown = FormatContext(tube, position, kNoIndex);
        // The action gets the same context, so that it and the watcher agree on the position.
        if (const std::shared_ptr<ORVANTA_CMN::IAction> running = currentAction())
            running->setContext(shown);
    }
    if (const auto watcher = ActionWatcher())
        watcher->onActionBegin(shown);
}

void TestActionTray::onActionFinish(const std::wstring& context) {
    if (const auto watcher = ActionWatcher())
        watcher->onActionFinish(context);
}

void TestActionTray::onActionStatus(const std::wstring& context, const std::wstring& status) {
    if (const auto watcher = ActionWatcher())
        watcher->onActionStatus(context, status);
}

// ---- IActionThreadWatcher ----

void TestActionTray::onPauseThread(std::uint8_t position) {
    // A paused tray leaves the tube free; resume marks it busy again, which is why onResumeThread
    // does not touch the flag.
    m_instrument.setBusyFlag(false, TubeIndex());
    if (const auto watcher = ThreadWatcher())
        watcher->onPauseThread(position);
}

void TestActionTray::onPreAction(std::uint8_t position) {
    const std::shared_ptr<ORVANTA_CMN::IAction> action = TrayThread()->getAction(position);
    // The spare entries past the last position are no samples of the tray.
    if (position < getTraySize() && action &&
        action->description().actionType == ORVANTA_CMN::ActionDescription::kTestType)
        SetupNextActionPreheat(position);
    if (const auto watcher = ThreadWatcher())
        watcher->onPreAction(position);
}

// Three cases after the hold: past the last position the spare entries go and the tray may pause,
// a service action is taken out, and after a test a pending pause is applied. The watcher is told
// last, with m_trayLock released, so it may call the tray's operations.
void TestActionTray::onPostAction(std::uint8_t position) {
    // First the hold, with no lock held: a pause asked for meanwhile comes after this test.
    if (position < getTraySize())
        if (const std::shared_ptr<ORVANTA_CMN::IAction> action = TrayThread()->getAction(position);
            action && action->description().actionType == ORVANTA_CMN::ActionDescription::kTestType)
            HoldWhileResultsInMemoryOnly(action, position);
    {
        std::lock_guard lock(m_trayLock);
        if (position == getTraySize()) {
            // Counted once before the loop, because each removal shortens the list. Removing at
            // the same position each time works as the rest moves up: with 16 entries and 12
            // positions, four removals at 12.
            const unsigned spare = GetRealSize() - position;
            for (unsigned i = 0; i < spare; ++i)
                TrayThread()->removeAction(position, true);
            if (PauseTrayAtEnd())
                KV_COMMON::TestActionTray::pause(false);
        } else if (const std::shared_ptr<ORVANTA_CMN::IAction> action = TrayThread()->getAction(position)) {
            if (action->description().actionType != ORVANTA_CMN::ActionDescription::kTestType) {
                // The list closes up, so the next entry now stands at this same position. A
                // pending pause is left set here and waits for a test to end.
                RemoveAction(position, true, true);
            } else {
                bool pauseNow = false;
                {
                    std::lock_guard pauseLock(m_pauseLock);
                    pauseNow = m_pausePending;
                    // Read and cleared in one step, so that one request pauses the tray once and a
                    // request made just after it is kept for the next test.
                    m_pausePending = false;
                }
                if (pauseNow)
                    KV_COMMON::TestActionTray::pause(true);
            }
        }
    }
    if (const auto watcher = ThreadWatcher())
        watcher->onPostAction(position);
}

void TestActionTray::onResumeThread(std::uint8_t position) {
    if (const auto watcher = ThreadWatcher())
        watcher->onResumeThread(position);
}

void TestActionTray::onThreadBegin() {
    {
        std::lock_guard lock(m_pauseLock);
        // A pause asked for before this run does not carry over into it.
        m_pausePending = false;
    }
    if (const auto watcher = ThreadWatcher())
        watcher->onThreadBegin();
}

void TestActionTray::onThreadFinish() {
    // The watcher of this run, not of one started once the run is closed.
    const auto watcher = ThreadWatcher();
    // Comes before SetRunOpen(false): a start released by the closing marks the tube busy, and
    // clearing the flag after that would show the new run as idle.
    m_instrument.setBusyFlag(false, TubeIndex());
    removeAll();
    SetRunOpen(false);
    if (watcher)
        watcher->onThreadFinish();
}

// ---- Private ----

void TestActionTray::AddHomeTrayAction(std::uint8_t position) {
    std::shared_ptr<ORVANTA_CMN::IAction> action = HomeTrayAction::create(m_instrument);
    action->setContext(ServiceContext());
    AddAction(std::move(action), position, false);
}

void TestActionTray::AddMoveTrayAction(std::uint8_t position, std::uint8_t sample) {
    std::shared_ptr<ORVANTA_CMN::IAction> action = TrayPositionAction::create(m_instrument);
    // The action is created with the instrument alone; the sample to move to and the elevation
    // reach it through this context.
    action->setContext(FormatContext(TubeIndex(), sample, testactiontray::kElevationDown));
    AddAction(std::move(action), position, false);
}

void TestActionTray::AddStartPreheatAction(std::uint8_t position) {
    std::shared_ptr<ORVANTA_CMN::IAction> action = PreheatSampleAction::create(m_instrument);
    action->setContext(ServiceContext());
    AddAction(std::move(action), position, false);
}

// Asks the preheat action which parameters it has and copies those that the test holds under the
// same key. A key the test lacks keeps the preheat action's own value, and so do all of them when
// there is no test.
void TestActionTray::AddPreheatParamsAction(std::uint8_t position,
                                            const std::shared_ptr<ORVANTA_CMN::IAction>& testAction) {
    std::shared_ptr<ORVANTA_CMN::IAction> action = SendPreheatParamsAction::create(m_instrument, TubeIndex());
    action->setContext(ServiceContext());
    const auto preheat = configurable(action);
    const auto test = configurable(testAction);
    if (preheat && test) {
        std::vector<ORVANTA_CMN::ItemDescription> items;
        preheat->configParameters(items, std::wstring(), ORVANTA_CMN::UserAccessLevel3, TubeIndex());
        for (const ORVANTA_CMN::ItemDescription& item : items) {
            const auto source = test->getConfigParameter(item.key, 0);
            const auto target = preheat->getConfigParameter(item.key, 0);
            if (source && target)
                ORVANTA_CMN::CopyParameterValue(*source, *target);
        }
    }
    AddAction(std::move(action), position, false);
}

// Called for the test about to run, when earlier service actions have left the list, so position
// is both test index and thread position. Looks one sample ahead and inserts what that sample's
// preheat needs around the current test.
void TestActionTray::SetupNextActionPreheat(std::uint8_t position) {
    const unsigned following = position + 1u;
    // The inserts push the current test back, so it comes to this position again once they have
    // run. For the test at 2 the first pass sets m_lastPreheatPosition to 3, and the second finds
    // 3 <= 3 and adds nothing.
    if (following <= m_lastPreheatPosition)
        return;
    if (following >= getTraySize()) {
        // After the last sample there is nothing to preheat, so the preheat action's own
        // parameters are sent.
        AddPreheatParamsAction(position, nullptr);
        m_lastPreheatPosition = static_cast<std::uint8_t>(following);
        return;
    }
    const std::shared_ptr<ORVANTA_CMN::IAction> next = getAction(static_cast<std::uint8_t>(following));
    if (!next)
        return;
    if (!IsNull(next) && TestPreheatType(next) != KV_COMMON::NoPreheat) {
        // An empty position gives the tray time to preheat the next sample now: serialized, with the
        // tray moved to this position first.
        if (IsNull(getAction(position))) {
            VerifyInitialPreheatType(next);
            AddMoveTrayAction(position, position);
        }
        // Inserts go in back to front. With current test T and next test N, the start goes behind
        // T and the parameters in front: parameters, T, start, N. With an empty position E the
        // move is already in front, so the same index falls before E: parameters, move, start, E,
        // N, and the preheat runs during the empty time.
        if (TestPreheatType(next) == KV_COMMON::SerializePreheat)
            AddStartPreheatAction(static_cast<std::uint8_t>(following));
    }
    AddPreheatParamsAction(position, next);
    m_lastPreheatPosition = static_cast<std::uint8_t>(following);
}

std::uint16_t TestActionTray::TestPreheatType(const std::shared_ptr<ORVANTA_CMN::IAction>& action,
                                              std::shared_ptr<ORVANTA_CMN::UINT16DataItem>* item) {
    const auto test = configurable(action);
    const auto type =
        test ? std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(test->getConfigParameter(kPreheatTypeKey, 0))
             : nullptr;
    if (item)
        *item = type;
    return type ? type->getValue() : static_cast<std::uint16_t>(KV_COMMON::NoPreheat);
}

// Changes the item in the test itself, so later reads of its type see the serialized preheat.
// Other types, and tests without the item, are left alone.
void TestActionTray::VerifyInitialPreheatType(const std::shared_ptr<ORVANTA_CMN::IAction>& action) {
    std::shared_ptr<ORVANTA_CMN::UINT16DataItem> item;
    const std::uint16_t type = TestPreheatType(action, &item);
    if (item && (type == KV_COMMON::PreheatMinimumTimeOnly || type == KV_COMMON::PreheatForMaximumTime))
        item->setDataValue(KV_COMMON::SerializePreheat);
}

// Firmware 1.10 pauses whatever the setting says; 1.13 follows the setting, and pauses too when
// the instrument does not offer it.
bool TestActionTray::PauseTrayAtEnd() const {
    if (!(m_instrument.instrumentSignature().firmwareVersion > kEndOfTrayPauseFirmware))
        return true;
    const auto pause = std::dynamic_pointer_cast<ORVANTA_CMN::BoolDataItem>(
        m_instrument.getConfigParameter(kEndOfTrayPauseKey, TubeIndex()));
    return !pause || pause->getValue();
}

// Blocks the tray's thread until the results are on disk. An action without waiting results, or
// with its results already stored, returns at once, so the error monitor is told just when there
// is a real hold.
void TestActionTray::HoldWhileResultsInMemoryOnly(const std::shared_ptr<ORVANTA_CMN::IAction>& test,
                                                  std::uint8_t position) {
    auto* results = dynamic_cast<KV_COMMON::IWaitingResults*>(test.get());
    if (!results || !results->resultsInMemoryOnly())
        return;
    results->reportResultsHeld();
    // On the host clock, so that a test in virtual time does not wait in real time; in slices with
    // an interruption point after each, so that stopping the tray's thread ends the hold.
    constexpr std::chrono::milliseconds kSlice{50};
    ORVANTA_CMN::HostPause pause;
    const auto slice = [&](std::chrono::milliseconds length) {
        pause.sleepFor(length, [] { return false; });
        // Stopping the thread throws from here, out through onPostAction, whose remaining steps
        // are then skipped; no tray lock is held at this point.
        boost::this_thread::interruption_point();
    };
    // The tray goes on from the next position, as after a pause that came once the test had ended.
    const auto next = static_cast<std::uint8_t>(position + 1);
    do {
        // 1000 ms in slices of 50 ms makes 20 slices between two looks at the results, while a
        // pause or an abort is noticed after one slice.
        for (std::chrono::milliseconds left = kHoldRecheck; left.count() > 0; left -= kSlice) {
            slice(std::min(left, kSlice));
            // A pause at once (no action runs, so it aborts none) pauses the tray here: its user
            // need not wait for the disk.
            if (!KV_COMMON::TestActionTray::paused())
                continue;
            // The thread is busy in this loop and not between actions, so the pause and the resume
            // are told from here: the tube is marked idle and the watcher informed.
            onPauseThread(next);
            while (KV_COMMON::TestActionTray::paused())
                slice(kSlice);
            onResumeThread(next);
        }
    } while (results->resultsInMemoryOnly());
}

std::wstring TestActionTray::ServiceContext() const {
    return FormatContext(TubeIndex(), kNoIndex, kNoIndex);
}

std::shared_ptr<ORVANTA_CMN::IActionWatcher> TestActionTray::ActionWatcher() {
    // The pointer is copied under the lock and called without it. A watcher that calls start from
    // its callback would otherwise block on this same lock.
    std::lock_guard lock(m_watcherLock);
    return m_actionWatcher;
}

std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> TestActionTray::ThreadWatcher() {
    std::lock_guard lock(m_watcherLock);
    return m_threadWatcher;
}

// Returns at once while the thread runs, so a start then goes on to be refused and does not wait
// for the whole run. The wait is ended by SetRunOpen(false) at the end of onThreadFinish.
void TestActionTray::AwaitEndOfLastRun() {
    std::unique_lock lock(m_runLock);
    // The thread's end is told right after it stops, and the reset comes before any watcher of the
    // caller's: this waits only for the tray's own work.
    m_runEnded.wait(lock, [this] { return !m_runOpen || running(); });
}

void TestActionTray::SetRunOpen(bool open) {
    {
        std::lock_guard lock(m_runLock);
        m_runOpen = open;
    }
    m_runEnded.notify_all();
}

bool TestActionTray::IsNull(const std::shared_ptr<ORVANTA_CMN::IAction>& action) const {
    // A missing action is not an empty position: null gives false, and the kind is told by the
    // name in the description.
    return action && action->description().name == KV_COMMON::NullAction::actionDescription().name;
}

} // namespace TLX60
