/*
 * Presents the queue of an action thread as a tray with a set number of positions for one tube.
 * Null actions fill the positions that hold nothing else, so that the queue length follows m_size.
 * Status, pause and start calls go straight to the thread, while insertions and removals pass
 * through AddAction and RemoveAction, which trim or refill the queue. Each inserted action gets a
 * context text naming its tube and position, and shifting edits rewrite the contexts behind them.
 * Since AddAction trims against m_size, a new size has to be stored before actions are added for
 * it.
 */
#include "kincore/TestActionTray.h"

#include "framework/ActionContext.h"
#include "framework/ActionDescription.h"
#include "framework/ActionThread.h"
#include "framework/IAction.h"
#include "framework/IConfigurable.h"
#include "utilities/StringUtilities.h"

#include <locale>
#include <utility>

namespace KV_COMMON {

namespace {
constexpr std::uint8_t kAppend = ITestActionTray::INVALID_INDEX;
// The third number of a test's context: no further index.
constexpr std::uint16_t kNoIndex = 255;
} // namespace

std::shared_ptr<ITestActionTray> TestActionTray::create(std::uint8_t tubeIndex, std::uint8_t size) {
    return create(tubeIndex, size, NullAction::kRunTime);
}

std::shared_ptr<ITestActionTray> TestActionTray::create(std::uint8_t tubeIndex, std::uint8_t size,
                                                        std::chrono::milliseconds nullRunTime) {
    // The local subclass gives make_shared a public constructor to call.
    struct Tray : TestActionTray {
        Tray(std::uint8_t tube, std::uint8_t positions, std::chrono::milliseconds runTime)
            : TestActionTray(tube, positions, runTime) {}
    };
    return std::make_shared<Tray>(tubeIndex, size, nullRunTime);
}

TestActionTray::TestActionTray(std::uint8_t tubeIndex, std::uint8_t size, std::chrono::milliseconds nullRunTime)
    : m_thread(ORVANTA_CMN::ActionThread::create()), m_size(size), m_tubeIndex(tubeIndex),
      m_nullRunTime(nullRunTime) {
    // A fresh, idle thread refuses nothing below its capacity; a size past it leaves the tray short.
    InitTray();
}

// A copy shares the action thread, and so the queue, with its source; size, tube index and null
// run time are copied as values.
TestActionTray::TestActionTray(const TestActionTray& other) = default;

TestActionTray& TestActionTray::operator=(const TestActionTray& other) {
    if (this != &other) {
        m_thread = other.m_thread;
        m_size = other.m_size;
        m_tubeIndex = other.m_tubeIndex;
        m_nullRunTime = other.m_nullRunTime;
    }
    return *this;
}

TestActionTray::~TestActionTray() = default;

void TestActionTray::abort() {
    // The thread is aborted before the queue is emptied; removeAll then refills the tray with null
    // actions, so the positions exist again afterwards.
    m_thread->abort();
    ITestActionTray& self = *this;
    self.removeAll();
}

std::shared_ptr<ORVANTA_CMN::ErrorInfo> TestActionTray::actionError(std::uint8_t index) {
    return m_thread->actionError(index);
}

ORVANTA_CMN::ActionStatus TestActionTray::actionStatus(std::uint8_t index) {
    return m_thread->actionStatus(index);
}

std::shared_ptr<ORVANTA_CMN::IAction> TestActionTray::currentAction() {
    return m_thread->currentAction();
}

std::uint8_t TestActionTray::currentRunningIndex() {
    return m_thread->currentRunningIndex();
}

std::shared_ptr<ORVANTA_CMN::IAction> TestActionTray::getAction(std::uint8_t index) {
    return m_thread->getAction(index);
}

// Appends to the caller's vector without clearing it. The descriptions are collected first, then
// each key is looked up for its parameter; a missing or non-configurable action adds nothing.
void TestActionTray::getActionParameters(std::uint8_t index,
                                         std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>& parameters) {
    ITestActionTray& self = *this;
    const auto configurable = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(self.getAction(index));
    if (!configurable)
        return;
    std::vector<ORVANTA_CMN::ItemDescription> items;
    configurable->configParameters(items, std::wstring(), ORVANTA_CMN::UserAccessLevel2, m_tubeIndex);
    for (const ORVANTA_CMN::ItemDescription& item : items)
        parameters.push_back(configurable->getConfigParameter(item.key, 0));
}

std::uint8_t TestActionTray::getTraySize() const {
    return m_size;
}

// Puts an action in front of the one at position (shift) or in its place. Either way the action
// already there must exist and not have started.
bool TestActionTray::insertAction(std::shared_ptr<ORVANTA_CMN::IAction> action, std::uint8_t position, bool shift) {
    if (!action || position >= m_size)
        return false;
    const std::shared_ptr<ORVANTA_CMN::IAction> existing = m_thread->getAction(position);
    if (!existing || existing->status() != ORVANTA_CMN::ActionNotStarted)
        return false;
    // At the last position a shift would only push the old action out of the tray, so it is
    // handled as a replacement. In a tray of 4, position 1 can shift but position 3 cannot.
    const bool insertBefore = shift && position < m_size - 1;
    // A replacement removes the old action first, so the queue does not grow; existing keeps that
    // action alive in case it must go back.
    if (!insertBefore && !m_thread->removeAction(position, false))
        return false;
    // Has to come before the call below, which moves the pointer away. For tube 1 and position 3
    // the context is "1,3,255".
    action->setContext(FormatContext(m_tubeIndex, position, kNoIndex));
    const bool ok = AddAction(std::move(action), position, false);
    if (!ok && !insertBefore) {
        // Keep the tray at its size: the replaced action goes back where it was.
        m_thread->addAction(existing, position, false);
    }
    // The actions behind the new one have moved back by one place, so their contexts are out of
    // date.
    if (ok && shift)
        ModifyContexts(static_cast<std::uint8_t>(position + 1));
    return ok;
}

// A position without an action counts as not modifiable, as does the running one or one whose
// action is disabled.
bool TestActionTray::modifiablePosition(std::uint8_t position) {
    ITestActionTray& self = *this;
    if (position == self.currentRunningIndex())
        return false;
    const std::shared_ptr<ORVANTA_CMN::IAction> action = self.getAction(position);
    return action && !action->disabled();
}

void TestActionTray::pause(bool afterCurrent) {
    m_thread->pause(afterCurrent);
}

bool TestActionTray::paused() {
    return m_thread->paused();
}

bool TestActionTray::pausePending() {
    return m_thread->pausePending();
}

bool TestActionTray::removeAction(std::uint8_t position, bool compact) {
    const bool ok = RemoveAction(position, compact, false);
    // Only compacting moves later actions, so only then do contexts need rewriting, starting with
    // the action that moved into position.
    if (ok && compact)
        ModifyContexts(position);
    return ok;
}

bool TestActionTray::removeAll() {
    if (!m_thread->removeAll())
        return false;
    // Restores the null actions; with a tray size of 0 there is nothing to add and the result is
    // false.
    return InitTray();
}

void TestActionTray::resume() {
    m_thread->resume();
}

bool TestActionTray::running() {
    return m_thread->running();
}

bool TestActionTray::setTraySize(std::uint8_t size) {
    if (m_thread->running())
        return false;
    const std::uint8_t oldSize = m_size;
    // Stored before the loop below because AddAction removes the entry at index m_size. Growing
    // from 4 to 6 with the old size still set, the fifth action would be removed as soon as it was
    // added and the loop would not end.
    m_size = size;
    if (size < oldSize) {
        // Removes from the back so that the indexes still to be removed do not shift. The counter
        // is a signed int because for size 0 it must reach -1 to end the loop.
        for (int i = oldSize - 1; i >= size; --i)
            m_thread->removeAction(static_cast<std::uint8_t>(i), false);
    } else {
        // Counts the real queue rather than the old size, so a tray that was left short is filled
        // up as well, even when the size does not change.
        while (QueueLength() < size) {
            if (!AddAction(MakeNullAction(), kAppend, false))
                break;
        }
    }
    return true;
}

bool TestActionTray::start(std::shared_ptr<ORVANTA_CMN::IActionWatcher> actionWatcher,
                           std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher> threadWatcher) {
    return m_thread->start(std::move(actionWatcher), std::wstring(), std::move(threadWatcher));
}

std::wstring TestActionTray::FormatContext(std::uint16_t first, std::uint16_t second, std::uint16_t third) const {
    std::wstring text;
    HVXCMN::FormatStringW(text, L"%d,%d,%d", &std::locale::classic(), first, second, third);
    return text;
}

// Reads the first two numbers of a context, tube and position as FormatContext writes them here; a
// number that is absent becomes INVALID_INDEX.
void TestActionTray::ParseContext(const std::wstring& context, std::uint8_t& first, std::uint8_t& second) const {
    const std::vector<std::uint8_t> numbers = ORVANTA_CMN::ActionContext::parse(context);
    first = numbers.empty() ? INVALID_INDEX : numbers[0];
    second = numbers.size() < 2 ? INVALID_INDEX : numbers[1];
}

// Expects an empty queue, as it adds m_size actions without looking at what is there. It stops at
// the first refusal and leaves the actions added so far.
bool TestActionTray::InitTray() {
    if (m_size == 0)
        return false;
    for (unsigned position = 0; position < m_size; ++position) {
        if (!m_thread->addAction(MakeNullAction(), kAppend, false))
            return false;
    }
    return true;
}

bool TestActionTray::AddAction(std::shared_ptr<ORVANTA_CMN::IAction> action, std::uint8_t index,
                               bool refuseWhileBusy) {
    const bool ok = m_thread->addAction(std::move(action), index, refuseWhileBusy);
    // Inserting into a full tray leaves one action too many, at index m_size; dropping it brings
    // the queue back to size. In a tray of 4 that is index 4.
    if (ok && m_thread->getAction(m_size))
        m_thread->removeAction(m_size, false);
    return ok;
}

bool TestActionTray::RemoveAction(std::uint8_t position, bool compact, bool force) {
    if (position >= m_size)
        return false;
    if (!m_thread->removeAction(position, force))
        return false;
    // The null action closes the gap in the count. Removing position 1 of 4 with compact moves 2
    // and 3 forward and puts it at 3; without compact it goes in at 1 and the others return to
    // their places.
    return AddAction(MakeNullAction(), compact ? static_cast<std::uint8_t>(m_size - 1) : position, false);
}

void TestActionTray::ModifyContexts(std::uint8_t from) {
    ITestActionTray& self = *this;
    for (unsigned position = from; position < self.getTraySize(); ++position) {
        const auto p = static_cast<std::uint8_t>(position);
        const std::shared_ptr<ORVANTA_CMN::IAction> action = m_thread->getAction(DetermineRealIndex(p));
        if (IsTest(action))
            action->setContext(FormatContext(m_tubeIndex, p, kNoIndex));
    }
}

// Gives the queue index of the test that has position tests before it. For a queue of non-test,
// test, test, position 1 gives 2: at i = 2 one non-test has been counted and 1 + 1 matches. When
// no test matches, position is returned unchanged.
std::uint8_t TestActionTray::DetermineRealIndex(std::uint8_t position) {
    unsigned nonTests = 0;
    for (unsigned i = 0; i < m_size; ++i) {
        const std::shared_ptr<ORVANTA_CMN::IAction> action = m_thread->getAction(static_cast<std::uint8_t>(i));
        if (!action)
            continue;
        if (!IsTest(action))
            ++nonTests;
        else if (i == position + nonTests)
            return static_cast<std::uint8_t>(i);
    }
    return position;
}

// Converts the other way, subtracting the non-tests in front: in the same queue, index 2 gives 1.
// The index of anything but a test is returned as it is.
std::uint8_t TestActionTray::DetermineTestIndex(std::uint8_t queueIndex) {
    if (!IsTest(m_thread->getAction(queueIndex)))
        return queueIndex;
    unsigned nonTests = 0;
    for (unsigned i = 0; i < queueIndex; ++i) {
        const std::shared_ptr<ORVANTA_CMN::IAction> action = m_thread->getAction(static_cast<std::uint8_t>(i));
        if (action && !IsTest(action))
            ++nonTests;
    }
    return static_cast<std::uint8_t>(queueIndex - nonTests);
}

// Recognises a null action by its description's name, so another action with that name would count
// as one; a position without an action does not.
bool TestActionTray::IsNullAction(std::uint8_t position) {
    ITestActionTray& self = *this;
    const std::shared_ptr<ORVANTA_CMN::IAction> action = self.getAction(position);
    return action && action->description().name == NullAction::actionDescription().name;
}

std::shared_ptr<ORVANTA_CMN::IAction> TestActionTray::MakeNullAction() const {
    return std::make_shared<NullAction>(m_nullRunTime);
}

std::uint8_t TestActionTray::GetRealSize() const {
    return m_size;
}

std::uint8_t TestActionTray::TubeIndex() const {
    return m_tubeIndex;
}

std::shared_ptr<ORVANTA_CMN::IActionThread> TestActionTray::TrayThread() const {
    return m_thread;
}

bool TestActionTray::IsTest(const std::shared_ptr<ORVANTA_CMN::IAction>& action) {
    return action && action->description().actionType == ORVANTA_CMN::ActionDescription::kTestType;
}

// Finds the length by probing indexes until one holds no action, with kMaxActions as the upper
// limit.
std::size_t TestActionTray::QueueLength() {
    std::size_t length = 0;
    while (length < ORVANTA_CMN::IActionThread::kMaxActions &&
           m_thread->getAction(static_cast<std::uint8_t>(length)))
        ++length;
    return length;
}

} // namespace KV_COMMON
