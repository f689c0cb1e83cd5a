/*
 * Lets tests exercise tray rules and sample commands without a real instrument. The tray keeps its
 * actions in memory and records control calls, the instrument adds calibration, busy and tube
 * sensor answers to those of its base double, and the factory registers the actions and methods
 * that can fill the tray. Tests steer the doubles by writing their public fields, which are read
 * anew at each call, so a change takes effect at once.
 */
#pragma once

// Test doubles of the tray manager's tests: a tray whose state the test sets (running, paused, a
// pause pending, positions that may no longer change), a tube sensor, and an action factory that
// makes the kinematic test doubles' actions for two methods and the empty position.

#include "kincore/tests/KVTestDoubles.h"

#include "kincore/IKVTestActionProxy.h"
#include "kincore/IKVTestMethodProxy.h"
#include "kincore/ITestActionTray.h"
#include "kincore/ITubeSensorStatus.h"
#include "kincore/KVTestActionFactory.h"
#include "kincore/NullAction.h"
#include "kincore/NullMethod.h"

#include <set>

namespace traytest {

// A tray of positions held in a vector; every position holds an action (the null action when empty).
class FakeTray : public KV_COMMON::ITestActionTray {
public:
    // Gives each position its own null action, so none starts as a null pointer. Inserted actions
    // must not be null either, since ids() calls getID on whatever is not a null action.
    explicit FakeTray(std::uint8_t size) {
        for (std::uint8_t i = 0; i < size; ++i)
            m_actions.push_back(std::make_shared<KV_COMMON::NullAction>());
    }

    // Of the methods below, only start() and abort() change isRunning, and none changes the two
    // pause flags. A test that needs a paused tray sets them itself.
    bool isRunning = false;
    bool isPaused = false;
    bool isPausePending = false;
    std::set<int> fixed; // positions whose test has started or ended
    // Control calls in the order they arrived; the text for a pause also tells whether it was to
    // wait for the current action.
    std::vector<std::wstring> calls;

    void abort() override { calls.push_back(L"abort"); isRunning = false; }
    std::shared_ptr<ORVANTA_CMN::ErrorInfo> actionError(std::uint8_t) override { return {}; }
    // Stays the same even while isRunning is set: the progress of single actions is not simulated.
    ORVANTA_CMN::ActionStatus actionStatus(std::uint8_t) override { return ORVANTA_CMN::ActionNotStarted; }
    std::shared_ptr<ORVANTA_CMN::IAction> currentAction() override { return {}; }
    std::uint8_t currentRunningIndex() override { return INVALID_INDEX; }
    // An index past the end gives null, whereas an empty position gives its null action.
    std::shared_ptr<ORVANTA_CMN::IAction> getAction(std::uint8_t index) override {
        return index < m_actions.size() ? m_actions[index] : nullptr;
    }
    void getActionParameters(std::uint8_t, std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>&) override {}
    std::uint8_t getTraySize() const override { return static_cast<std::uint8_t>(m_actions.size()); }
    bool insertAction(std::shared_ptr<ORVANTA_CMN::IAction> action, std::uint8_t position, bool shift) override {
        // A refusal leaves the tray as it was.
        if (position >= m_actions.size() || !modifiablePosition(position))
            return false;
        // Shifting moves the later actions back by one and drops the last, so the size stays the
        // same: with A, B, C in a tray of three, inserting X at 1 gives A, X, B.
        if (shift) {
            m_actions.insert(m_actions.begin() + position, std::move(action));
            m_actions.pop_back();
        } else {
            m_actions[position] = std::move(action);
        }
        return true;
    }
    bool modifiablePosition(std::uint8_t position) override { return !fixed.count(position); }
    void pause(bool afterCurrent) override { calls.push_back(afterCurrent ? L"pause after" : L"pause now"); }
    bool paused() override { return isPaused; }
    bool pausePending() override { return isPausePending; }
    bool removeAction(std::uint8_t position, bool compact) override {
        if (position >= m_actions.size() || !modifiablePosition(position))
            return false;
        // Compacting moves the later actions forward and fills the end: A, B, C without position 0
        // becomes B, C and an empty position. The added null action keeps the size that
        // getTraySize reports.
        if (compact) {
            m_actions.erase(m_actions.begin() + position);
            m_actions.push_back(std::make_shared<KV_COMMON::NullAction>());
        } else {
            m_actions[position] = std::make_shared<KV_COMMON::NullAction>();
        }
        return true;
    }
    // Empties each position without consulting fixed.
    bool removeAll() override {
        for (auto& action : m_actions)
            action = std::make_shared<KV_COMMON::NullAction>();
        return true;
    }
    void resume() override { calls.push_back(L"resume"); }
    bool running() override { return isRunning; }
    // The size is settled by the constructor, so a request to change it is refused.
    bool setTraySize(std::uint8_t) override { return false; }
    // Neither watcher is used: the call is recorded and the tray counts as running, but no action
    // is executed.
    bool start(std::shared_ptr<ORVANTA_CMN::IActionWatcher>, std::shared_ptr<ORVANTA_CMN::IActionThreadWatcher>) override {
        calls.push_back(L"start");
        isRunning = true;
        return true;
    }

    // The identifiers of the positions, "-" for an empty one.
    std::vector<std::wstring> ids() const {
        // The type of the action decides whether a position is empty, so a real action with an
        // empty identifier shows as empty text and not as a dash.
        std::vector<std::wstring> out;
        for (const auto& action : m_actions)
            out.push_back(dynamic_cast<KV_COMMON::NullAction*>(action.get()) ? L"-" : action->getID());
        return out;
    }

private:
    std::vector<std::shared_ptr<ORVANTA_CMN::IAction>> m_actions;
};

// Starts trained, with valid data and no fault reported, so a test only switches off what it is
// about. The two fields feed learned() and learnedValid().
struct FakeSensor : KV_COMMON::ITubeSensorStatus {
    bool trained = true;
    bool trainedValid = true;
    bool covered() const override { return false; }
    bool coveredValid() const override { return true; }
    bool opened() const override { return false; }
    bool shorted() const override { return false; }
    bool learned() const override { return trained; }
    bool learnedValid() const override { return trainedValid; }
};

// The kinematic test doubles' instrument with the answers the tray rules read.
class TrayInstrument : public kvtest::FakeInstrument {
public:
    TrayInstrument() {
        methodItems = {
            ORVANTA_CMN::ItemDescription(L"Method", L"", L"Methods", KV_COMMON::NullMethod::methodDescription().name,
                                         L"Null"),
            ORVANTA_CMN::ItemDescription(L"Method", L"", L"Methods", L"Fake Measure", L"Fake measure"),
        };
        changeStatus([](kvtest::FakeStatus&) {});
    }
    bool calibrated = true;
    bool bathBusy = false;
    std::shared_ptr<FakeSensor> sensor = std::make_shared<FakeSensor>();

    bool temperatureCalibrated(std::uint8_t) const override { return calibrated; }
    bool busy(std::uint8_t) const override { return bathBusy; }
    // Builds a new status on each call: a copy of the base double's status plus the sensor. The
    // downcast relies on the base handing out a FakeStatus. The copied part is a snapshot, but the
    // sensor is shared, so a later change to it also shows through statuses handed out before.
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override {
        auto status = kvtest::FakeInstrument::currentStatus();
        return std::make_shared<SensorStatus>(*static_cast<const kvtest::FakeStatus*>(status.get()), sensor);
    }
    const ORVANTA_CMN::ActionDescription& defaultMethod(std::uint8_t) const override { return m_default; }

private:
    struct SensorStatus : kvtest::FakeStatus {
        SensorStatus(const kvtest::FakeStatus& base, std::shared_ptr<FakeSensor> s) : FakeStatus(base), sensor(std::move(s)) {}
        std::shared_ptr<FakeSensor> sensor;
        // The same sensor answers whatever indices are asked for.
        std::shared_ptr<KV_COMMON::ITubeSensorStatus> tubeSensorStatus(std::uint8_t, std::uint8_t) const override {
            return sensor;
        }
    };
    // Kept as a member because defaultMethod returns a reference, which must stay valid after the
    // call.
    ORVANTA_CMN::ActionDescription m_default = kvtest::FakeKVTestAction::fakeDescription();
};

// Makes the fake test action for its method and the null action for the null method.
class TrayFactory {
public:
    // The proxies are declared below factory, yet they exist here, because the body of a
    // constructor runs after all members are initialised.
    TrayFactory() {
        factory.registerAction(m_fake);
        factory.registerAction(m_null);
        factory.registerMethod(m_fakeMethod);
        factory.registerMethod(m_nullMethod);
    }
    // The archive source yields a null pointer, so this factory has no archive to offer.
    KV_COMMON::KVTestActionFactory factory{[] { return std::shared_ptr<ORVANTA_CMN::IArchive>(); }};

private:
    struct NullProxy : KV_COMMON::IKVTestActionProxy {
        ORVANTA_CMN::ActionDescription actionDescription() const override {
            return KV_COMMON::NullAction::actionDescription();
        }
        // Passes its arguments on, so the result is whatever NullAction itself creates.
        std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                     std::shared_ptr<KV_COMMON::ITestMethod> method,
                                                     std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                     std::uint8_t tube, const std::wstring& parameters) const override {
            return KV_COMMON::NullAction::create(instrument, std::move(method), std::move(archive), tube, parameters);
        }
    };
    // Ties a method to the action that belongs to it by holding both descriptions.
    struct MethodProxy : KV_COMMON::IKVTestMethodProxy {
        MethodProxy(ORVANTA_CMN::ActionDescription method, ORVANTA_CMN::ActionDescription action)
            : m_method(std::move(method)), m_action(std::move(action)) {}
        ORVANTA_CMN::ActionDescription actionDescription() const override { return m_action; }
        ORVANTA_CMN::ActionDescription methodDescription() const override { return m_method; }
        ORVANTA_CMN::ActionDescription m_method;
        ORVANTA_CMN::ActionDescription m_action;
    };
    kvtest::FakeActionProxy m_fake{nullptr};
    NullProxy m_null;
    // The fake test uses one description for both its method and its action, while the null pair
    // below has a separate one for each.
    MethodProxy m_fakeMethod{kvtest::FakeKVTestAction::fakeDescription(), kvtest::FakeKVTestAction::fakeDescription()};
    MethodProxy m_nullMethod{KV_COMMON::NullMethod::methodDescription(), KV_COMMON::NullAction::actionDescription()};
};

} // namespace traytest
