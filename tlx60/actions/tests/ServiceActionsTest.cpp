/*
 * Exercises the TLX60 service actions against a controlled instrument whose link records the
 * command lines it receives and gives scripted answers. The reply check and the bounded wait are
 * first tested on their own, with direct inputs and a clock moved by hand. The fixture tests then
 * script the link or the status, create an action, run it with a context string and compare its
 * final status, error texts and sent lines. Scripting has to come before the run, since run() is
 * checked as ended once it returns; tests that abort midway start the action through BackgroundRun
 * instead.
 */
#include "ServiceActionTestSupport.h"

#include "framework/ActionStatus.h"
#include "framework/BoolDataItem.h"
#include "framework/IConfigurable.h"
#include "tlx60/actions/ActionReplyCheck.h"
#include "tlx60/actions/ClearTemperatureOffsetAction.h"
#include "tlx60/actions/HomeTrayAction.h"
#include "tlx60/actions/OperationWait.h"
#include "tlx60/actions/PreheatArmPositionAction.h"
#include "tlx60/actions/PreheatSampleAction.h"
#include "tlx60/actions/RunBootloaderAction.h"
#include "tlx60/actions/SetValveStatesAction.h"
#include "tlx60/actions/TemperatureCalibrationAction.h"
#include "tlx60/actions/TimingVerificationAction.h"
#include "tlx60/actions/ToggleCommunicationsModeAction.h"
#include "tlx60/actions/TrainSensorsAction.h"
#include "tlx60/actions/TrayPositionAction.h"
#include "tlx60/actions/TubeWashEnd.h"
#include "tlx60/actions/WashTubeAction.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXExceptionLogger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace serviceactiontest;
using Traces = std::vector<std::wstring>;

// A tray that stays busy for far longer than any test runs.
Answer busyFor(std::uint8_t statusCode) {
    Answer answer;
    // 1u << 30 is 1073741824 polls, so a test using this answer can only end because the action
    // stops waiting, never because the tray became idle.
    answer.busyPolls = 1u << 30;
    answer.busyStatusCode = statusCode;
    return answer;
}

std::shared_ptr<ORVANTA_CMN::IConfigurable>
configurable(const std::shared_ptr<ORVANTA_CMN::IAction>& action) {
    // The cast yields null for an action that does not implement IConfigurable. Callers here
    // dereference the result at once, so pass only configurable actions.
    return std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(action);
}

class ServiceActionTest : public ::testing::Test {
protected:
    // Shared by the instruments of one test, which take it at construction. As a base-class member
    // it is destroyed after the members of a derived fixture, so an instrument held there can
    // refer to it for its whole life.
    EventLog m_log;
};

// ---- The reply check and the wait bound ----

TEST(ActionReplyCheckTest, OnlyTheCommandsOwnCodeIsAccepted) {
    // The first number is the message for a timeout, the second the message for a wrong reply.
    const TLX60::ActionReplyCheck check("TLX60::HomeTrayAction", 222, 223);
    // An accepted reply gives a result that tests false; a refused one gives a fault with a user
    // message and a log text.
    EXPECT_FALSE(check.check(L"HM", L"HM", false));

    struct Case {
        std::wstring reply;
        bool timedOut;
        unsigned message;
        std::string log;
    };
    // The timeout flag, not the empty text, selects the message: an empty reply gives 222 when
    // timed out and 223 when not. 'HMX' guards against comparing only the first two letters.
    const Case cases[] = {
        {L"", true, 222, "TLX60::HomeTrayAction - timedout while waiting for response to 'HM' command."},
        {L"PM", false, 223,
         "TLX60::HomeTrayAction - received 'PM' while waiting for response to 'HM' command."},
        // Longer, but beginning with the command's code: still another reply.
        {L"HMX", false, 223,
         "TLX60::HomeTrayAction - received 'HMX' while waiting for response to 'HM' command."},
        {L"", false, 223, "TLX60::HomeTrayAction - received '' while waiting for response to 'HM' command."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.log));
        const auto fault = check.check(L"HM", c.reply, c.timedOut);
        ASSERT_TRUE(fault);
        EXPECT_EQ(TLX60::LoadTLX60String(c.message), fault->message);
        // Without this, a string missing from the table could load as empty on both sides and the
        // comparison above would still pass.
        EXPECT_FALSE(fault->message.empty());
        EXPECT_EQ(c.log, fault->logText);
    }
}

TEST(ActionReplyCheckTest, KindLetterAndDetailShapeTheLogText) {
    // The kind letter is put before both codes in the log, so PI and PM appear as 'QPI' and 'QPM',
    // while the caller still passes the bare codes. The last argument replaces the word 'command'.
    const TLX60::ActionReplyCheck query("TLX_62::ModelInitializationAction", 200, 201, "Q", "query");
    EXPECT_EQ("TLX_62::ModelInitializationAction - received 'QPM' while waiting for response to 'QPI' query.",
              query.check(L"PI", L"PM", false)->logText);
    // The detail text goes between the noun and the closing full stop, so it must bring its own
    // leading space.
    const TLX60::ActionReplyCheck method("TLX60::SendMethodParamsAction", 212, 213, "", "command",
                                         " for the 'Base Oils' method");
    EXPECT_EQ("TLX60::SendMethodParamsAction - timedout while waiting for response to 'MP' command for the "
              "'Base Oils' method.",
              method.check(L"MP", L"", true)->logText);
}

TEST(OperationWaitTest, BoundsTheWaitAndReportsALostLink) {
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now{};
    // The clock is read through a reference to now, so the test moves time by adding to that
    // variable and never sleeps.
    TLX60::OperationWait wait(10s, [&] { return now; });

    // The first poll that finds the operation busy starts the bound. The arguments are whether the
    // operation is still busy and whether the link is lost.
    EXPECT_EQ(TLX60::OperationWait::Outcome::Waiting, wait.poll(true, false));
    now += 9s;
    EXPECT_EQ(TLX60::OperationWait::Outcome::Waiting, wait.poll(true, false));
    // Exactly 10 s after the first poll already counts as timed out; the limit itself is not
    // waited past.
    now += 1s;
    EXPECT_EQ(TLX60::OperationWait::Outcome::TimedOut, wait.poll(true, false));
    const auto fault = wait.fault(TLX60::OperationWait::Outcome::TimedOut, "TLX60::HomeTrayAction", L"HM");
    ASSERT_TRUE(fault);
    EXPECT_EQ(TLX60::LoadTLX60String(272), fault->message);
    EXPECT_EQ("TLX60::HomeTrayAction - the 'HM' command did not finish within 10 s.", fault->logText);

    // The bound runs afresh for the next operation, and an ended operation restarts it too.
    EXPECT_EQ(TLX60::OperationWait::Outcome::Waiting, wait.poll(true, false));
    // The fresh bound began at 10 s, so this poll at 15 s is well inside it and ends as finished.
    now += 5s;
    EXPECT_EQ(TLX60::OperationWait::Outcome::Finished, wait.poll(false, false));
    // The clock is now at 22 s, 12 s after the previous bound began. Had the finished poll not
    // reset it, this would time out.
    now += 7s;
    EXPECT_EQ(TLX60::OperationWait::Outcome::Waiting, wait.poll(true, false));
    wait.restart();
    now += 9s;
    EXPECT_EQ(TLX60::OperationWait::Outcome::Waiting, wait.poll(true, false));

    // The link is reported lost at once, without waiting for the bound to run out.
    EXPECT_EQ(TLX60::OperationWait::Outcome::LinkLost, wait.poll(true, true));
    EXPECT_EQ(TLX60::LoadTLX60String(4000),
              wait.fault(TLX60::OperationWait::Outcome::LinkLost, "A", L"HM")->message);
    // A lost link does not matter once the operation is over.
    EXPECT_EQ(TLX60::OperationWait::Outcome::Finished, wait.poll(false, true));
    // A finished wait has no fault to report, so the result tests false.
    EXPECT_FALSE(wait.fault(TLX60::OperationWait::Outcome::Finished, "A", L"HM"));
}

// ---- The members ----

TEST_F(ServiceActionTest, EveryMemberDescribesItselfAsAServiceAction) {
    ControlledInstrument instrument(m_log);
    const std::shared_ptr<ORVANTA_CMN::IAction> actions[] = {
        TLX60::ClearTemperatureOffsetAction::create(instrument, 0),
        TLX60::HomeTrayAction::create(instrument),
        TLX60::TrayPositionAction::create(instrument),
        TLX60::WashTubeAction::create(instrument),
        TLX60::PreheatArmPositionAction::create(instrument),
        TLX60::TimingVerificationAction::create(instrument),
        TLX60::PreheatSampleAction::create(instrument),
        TLX60::SetValveStatesAction::create(instrument, 0),
        TLX60::RunBootloaderAction::create(instrument, 0),
        TLX60::TemperatureCalibrationAction::create(instrument, 40.0, 0),
        TLX60::TrainSensorsAction::create(instrument, 0),
        TLX60::ToggleCommunicationsModeAction::create(instrument),
    };
    // None of the actions is run here; these properties must hold straight after creation.
    for (const auto& action : actions) {
        SCOPED_TRACE(action->description().name);
        EXPECT_EQ(ORVANTA_CMN::ActionDescription::kServiceType, action->description().actionType);
        EXPECT_EQ(0, action->description().number);
        EXPECT_FALSE(action->description().displayName.empty());
        EXPECT_FALSE(action->description().description.empty());
        EXPECT_TRUE(action->rerunAfterSignalPause());
        EXPECT_FALSE(action->mustConfigure());
        EXPECT_EQ(ORVANTA_CMN::ActionNotStarted, action->status());
    }
}

TEST_F(ServiceActionTest, ClearingTheOffsetReadsBackWhatDependsOnItByFirmware) {
    struct Case {
        double firmware;
        Traces expected;
    };
    // 1.15 and 1.16 sit on either side of the firmware limit: below it only the BT query follows
    // the clear command, from 1.16 on CI and PM are read back as well.
    const Case cases[] = {
        {1.15, {L"CO", L"QBT"}},
        {1.16, {L"CO", L"QBT", L"QCI", L"QPM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        ControlledInstrument instrument(m_log, c.firmware);
        // All three queries are given replies for both firmwares, so the older case shows that CI
        // and PM were not asked for, not that they went unanswered.
        for (const wchar_t* code : {L"BT", L"CI", L"PM"})
            instrument.link().queryReply(code, std::wstring(L"Q") + code);
        const auto action = TLX60::ClearTemperatureOffsetAction::create(instrument, 1);
        std::vector<ORVANTA_CMN::ItemDescription> listed;
        configurable(action)->configParameters(listed, L"", ORVANTA_CMN::UserAccessLevel3, 0);
        EXPECT_TRUE(listed.empty());

        action->run(nullptr, L"1");
        EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
        EXPECT_EQ(c.expected, instrument.trace());
        // The context '1' becomes the two-digit element 01 after the CO code. The trace shows only
        // codes, so the full line is checked separately.
        EXPECT_EQ(L"/0CCO01\r", instrument.lines().at(0));
    }
}

// Only a wash that has run to its end is told, with its instrument and tube: one refused by the
// instrument leaves the tube as it was.
TEST_F(ServiceActionTest, AServiceWashIsToldOnceItHasRunToItsEnd) {
    // Static so that the listener can reach it without a capture. It therefore outlives the test
    // body and is cleared first, in case the test is repeated in the same process.
    static std::vector<std::pair<KV_COMMON::IKinematicInstrument*, int>> told;
    told.clear();
    TLX60::setTubeWashedListener([](KV_COMMON::IKinematicInstrument& instrument, std::uint8_t tube) {
        told.emplace_back(&instrument, tube);
    });
    // The listener is set through a free function and would stay in place after the test. A
    // destructor removes it even when a failed ASSERT returns early.
    struct Unset {
        ~Unset() { TLX60::setTubeWashedListener(nullptr); }
    } unset;
    ControlledInstrument instrument(m_log);
    const auto wash = TLX60::WashTubeAction::create(instrument);

    Answer wrong;
    wrong.kind = Answer::Kind::WrongCode;
    wrong.text = L"PM";
    // The wrong answer is used for one SW command only, so the second wash below gets the normal
    // reply from the same action object.
    instrument.link().once(L"SW", wrong);
    wash->run(nullptr, L"1");
    ASSERT_EQ(ORVANTA_CMN::ActionEndedWithError, wash->status());
    EXPECT_TRUE(told.empty()) << "a wash that failed";

    wash->run(nullptr, L"1");
    ASSERT_EQ(ORVANTA_CMN::ActionCompleted, wash->status()) << errorLog(*wash);
    // Exactly one entry is expected: the failed run must add none and the successful one must not
    // report twice. The tube is 1, as given in the context.
    const std::vector<std::pair<KV_COMMON::IKinematicInstrument*, int>> expected{{&instrument, 1}};
    EXPECT_EQ(told, expected);
}

TEST_F(ServiceActionTest, AWrongReplyEndsTheRunWithTheMembersMessage) {
    ControlledInstrument instrument(m_log);
    Answer wrong;
    wrong.kind = Answer::Kind::WrongCode;
    wrong.text = L"PM";
    // Replying PM to HM takes the wrong-reply path, which for this action carries message 223.
    instrument.link().once(L"HM", wrong);
    const auto action = TLX60::HomeTrayAction::create(instrument);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(223), errorMessage(*action));
    EXPECT_EQ("TLX60::HomeTrayAction - received 'PM' while waiting for response to 'HM' command.",
              errorLog(*action));
    // The failure must reach the logger once, not once per layer that handles it.
    ASSERT_EQ(1u, instrument.inner().logger()->errors().size());

    // The action keeps nothing of the failure: the next run succeeds.
    action->run(nullptr, L"0");
    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status());
    EXPECT_FALSE(action->error());
}

TEST_F(ServiceActionTest, ATrayThatSeeksItsTemperatureAgainHasEndedItsMotion) {
    ControlledInstrument instrument(m_log);
    // The status stays busy with code 2 for good, so completion shows that the action treats this
    // code as the end of the motion and does not wait for the busy flag to clear.
    instrument.link().once(L"HM", busyFor(2));
    const auto action = TLX60::HomeTrayAction::create(instrument);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
}

TEST_F(ServiceActionTest, AnyOtherBusyStatusKeepsATrayMotionWaitingUntilAborted) {
    ControlledInstrument instrument(m_log);
    // Code 15 takes the opposite path to code 2: the motion is still under way, so run() would
    // block here and has to go on another thread.
    instrument.link().once(L"HM", busyFor(15));
    const auto action = TLX60::HomeTrayAction::create(instrument);
    {
        BackgroundRun run(action, L"0");
        // Aborting before the command has arrived would test a different path, so the test first
        // waits until the link has received it.
        ASSERT_TRUE(instrument.link().waitForCommands(1));
        // Busy statuses keep coming; the motion cannot have ended.
        ASSERT_TRUE(instrument.link().waitForStatusReplies(5));
        EXPECT_EQ(ORVANTA_CMN::ActionRunning, action->status());
        action->abort();
    }
    // Checked after the block, once the BackgroundRun object has been destroyed.
    EXPECT_EQ(ORVANTA_CMN::ActionAborted, action->status());
    // The abort is passed on to the instrument once, with the element 0 from the run's context.
    EXPECT_EQ(1u, m_log.count(L"instrument abort 0"));
}

TEST_F(ServiceActionTest, ALinkLostWhileWaitingEndsTheRunWithAnError) {
    ControlledInstrument instrument(m_log);
    instrument.link().once(L"PH", busyFor(1));
    // From the reply on, the instrument shows the tray busy on a lost link.
    instrument.link().onCommand([&](const std::wstring&) {
        // The baths are kept busy along with the lost link. A status that was no longer busy would
        // count as finished, since a lost link is ignored once the operation is over.
        StatusSpec lost;
        lost.busyBaths = 0x01;
        lost.trayStatusCode = {37, 0};
        lost.linkLost = true;
        instrument.setStatus(makeStatus(lost));
    });
    const auto action = TLX60::PreheatSampleAction::create(instrument);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(4000), errorMessage(*action));
    EXPECT_EQ("TLX60::PreheatSampleAction - communication lost while waiting for the 'PH' command to finish.",
              errorLog(*action));
}

TEST_F(ServiceActionTest, TheValveStatesDoNotWaitForTheTray) {
    ControlledInstrument instrument(m_log);
    // Status 15 holds a tray motion open until it is aborted, as the homing test shows. Completing
    // here proves that this action ends on the reply alone.
    instrument.link().once(L"VS", busyFor(15));
    const auto action = TLX60::SetValveStatesAction::create(instrument, 1);
    configurable(action)->getConfigParameter(L"ValveStates", 0)->setValue(L"258", false);

    action->run(nullptr, L"1");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status());
    // The value is sent low byte first: 258 is 0x0102, so the line has 01 for the element, then 02
    // and 01.
    EXPECT_EQ(Traces{L"/0CVS010201\r"}, instrument.lines());
}

TEST_F(ServiceActionTest, ATrayMoveTakesItsPositionFromTheContextAndListsParametersOnlyOnceRun) {
    ControlledInstrument instrument(m_log);
    const auto action = TLX60::TrayPositionAction::create(instrument);
    std::vector<ORVANTA_CMN::ItemDescription> before;
    configurable(action)->configParameters(before, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    EXPECT_TRUE(before.empty());

    // The fields are element, then two position values, each sent as two hex digits: 1, 7 and 2
    // become 01, 07 and 02.
    action->run(nullptr, L"1,7,2");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status());
    EXPECT_EQ(Traces{L"/0CPM010702\r"}, instrument.lines());
}

TEST_F(ServiceActionTest, WithoutAContextTheCommandsAddressElementFF) {
    ControlledInstrument instrument(m_log);
    const auto action = TLX60::HomeTrayAction::create(instrument);

    // An empty context names no element, and the command then carries FF where an element number
    // such as 01 would stand.
    action->run(nullptr, L"");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status());
    EXPECT_EQ(Traces{L"/0CHMFF\r"}, instrument.lines());
}

TEST_F(ServiceActionTest, SensorTrainingChoosesThePowerLevelByTubeSensorType) {
    struct Case {
        KV_COMMON::TubeSensorType type;
        std::wstring line;
    };
    // The level follows the element as two bytes, low byte first. E803 is 0x03E8, or 1000, for the
    // optical sensor; 6419 is 0x1964, or 6500, for both thermal types.
    const Case cases[] = {
        {KV_COMMON::TubeSensorOptical, L"/0CTT01E803\r"},
        {KV_COMMON::TubeSensor2KThermal, L"/0CTT016419\r"},
        {KV_COMMON::TubeSensor15KThermal, L"/0CTT016419\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        ControlledInstrument instrument(m_log);
        instrument.setSensors(1, c.type, 4);
        const auto action = TLX60::TrainSensorsAction::create(instrument, 1);
        action->run(nullptr, L"1");
        EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status());
        EXPECT_EQ(Traces{c.line}, instrument.lines());
    }
}

TEST_F(ServiceActionTest, APowerLevelSetByTheCallerIsKeptAcrossRuns) {
    ControlledInstrument instrument(m_log);
    const auto action = TLX60::TrainSensorsAction::create(instrument, 0);
    // Setting the parameter before the first run replaces the level that would otherwise come from
    // the sensor type.
    configurable(action)->getConfigParameter(L"PowerLevel", 0)->setValue(L"3000", false);

    action->run(nullptr, L"0");
    action->run(nullptr, L"0");

    // 3000 is 0x0BB8, sent as B80B. Two equal lines show that the first run did not put the
    // sensor's own level back.
    EXPECT_EQ((Traces{L"/0CTT00B80B\r", L"/0CTT00B80B\r"}), instrument.lines());
}

// ---- Temperature calibration ----

class TemperatureCalibrationTest : public ServiceActionTest {
protected:
    void SetUp() override {
        // A calibration run sends the new offset and then queries BT, so that query needs a reply
        // for the run to complete.
        m_instrument.link().queryReply(L"BT", L"QBT");
        m_instrument.setTemperatureOffset(0, 0.10);
        StatusSpec spec;
        // Element 0 reads 40.05 and already has an offset of 0.10; these two figures underlie the
        // expected lines in the tests below.
        spec.currentTemperature = {40.05, 25.0};
        m_instrument.setStatus(makeStatus(spec));
    }

    ControlledInstrument m_instrument{m_log};
};

TEST_F(TemperatureCalibrationTest, TheNewOffsetMakesTheBathReadTheReference) {
    // 0.10 + (40.05 - 40.00) is 0.15: 150 thousandths, not one less.
    const auto action = TLX60::TemperatureCalibrationAction::create(m_instrument, 40.00, 0);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    // 150 is 0x96, sent as four bytes low byte first: 96 00 00 00 after element 00. In binary
    // floating point the sum falls just under 0.15, so cutting off instead of rounding would send
    // 149, or 95.
    EXPECT_EQ((Traces{L"/0CTO0096000000\r", L"/0QBT\r"}), m_instrument.lines());
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    configurable(action)->configParameters(listed, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    EXPECT_TRUE(listed.empty());
}

TEST_F(TemperatureCalibrationTest, TheOffsetIsComputedAtEveryRunAndTheReferenceIsKeptWhileRunning) {
    const auto action = TLX60::TemperatureCalibrationAction::create(m_instrument, 40.00, 0);
    // setReferenceTemp belongs to the concrete class, not to the action interface that create()
    // returns.
    auto* calibration = dynamic_cast<TLX60::TemperatureCalibrationAction*>(action.get());
    ASSERT_NE(nullptr, calibration);
    // Changed while the run sends its offset: refused.
    m_instrument.link().onCommand([&](const std::wstring&) { calibration->setReferenceTemp(10.0); });
    action->run(nullptr, L"0");
    // The hook must go before the later runs, or it would try to change the reference during them
    // too.
    m_instrument.link().onCommand(nullptr);

    // A newer reading is used at the next run.
    StatusSpec spec;
    // The new offset is 0.10 + (40.5 - 40.00) = 0.60, or 600 thousandths: 0x0258, sent as
    // 58020000. Had the refused 10.0 been taken, the result would be 30.60 instead.
    spec.currentTemperature = {40.5, 25.0};
    m_instrument.setStatus(makeStatus(spec));
    action->run(nullptr, L"0");

    // A reference changed between runs takes effect.
    calibration->setReferenceTemp(40.5);
    // Reading and reference are now both 40.5, so the offset stays at 0.10: 100 is 0x64. The
    // instrument's stored offset is 0.10 in all three runs, so the sums do not build on each
    // other.
    action->run(nullptr, L"0");

    EXPECT_EQ((Traces{L"/0CTO0096000000\r", L"/0QBT\r", L"/0CTO0058020000\r", L"/0QBT\r",
                      L"/0CTO0064000000\r", L"/0QBT\r"}),
              m_instrument.lines());
}

TEST_F(TemperatureCalibrationTest, WithoutALiveReadingNothingIsSent) {
    const auto action = TLX60::TemperatureCalibrationAction::create(m_instrument, 40.00, 0);
    // With the link lost there is no current bath temperature to calculate from, so the run must
    // fail before it sends an offset.
    StatusSpec lost;
    lost.linkLost = true;
    m_instrument.setStatus(makeStatus(lost));

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(4000), errorMessage(*action));
    // No line at all may go out, not even the BT query that normally follows the offset.
    EXPECT_TRUE(m_instrument.lines().empty());
}

// ---- The boot loader ----

TEST_F(ServiceActionTest, OnlyAServiceUserMayStartTheBootLoader) {
    ControlledInstrument instrument(m_log);
    const auto action = TLX60::RunBootloaderAction::create(instrument, 0);
    {
        // The level is in force only inside this block. It is checked when the action runs, not
        // when it is created, which is why the same object can succeed later.
        SecurityLevelScope manager(ORVANTA_CMN::SecurityLevelManager);
        action->run(nullptr, L"0");
    }
    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(274), errorMessage(*action));
    // The refusal comes before any command, so the instrument must have received nothing.
    EXPECT_TRUE(instrument.lines().empty());
    EXPECT_EQ(1u, instrument.inner().logger()->errors().size());

    {
        SecurityLevelScope service(ORVANTA_CMN::SecurityLevelService);
        action->run(nullptr, L"0");
    }
    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    // Only one EB appears over both runs, which confirms that the refused one sent none.
    EXPECT_EQ(Traces{L"EB"}, instrument.trace());
}

// ---- The communication-mode toggle ----

TEST_F(ServiceActionTest, TheToggleAsksForTheOtherModeAndEndsWhenTheStatusShowsIt) {
    ControlledInstrument instrument(m_log);
    StatusSpec local;
    local.localMode = true;
    instrument.setStatus(makeStatus(local));
    const auto action = TLX60::ToggleCommunicationsModeAction::create(instrument);
    // The item is kept and read again after refresh(), so the action has to update this same
    // object rather than replace it.
    const auto localMode = std::dynamic_pointer_cast<ORVANTA_CMN::BoolDataItem>(
        configurable(action)->getConfigParameter(L"Local Mode", 0));
    ASSERT_NE(nullptr, localMode);
    // The parameter holds the mode to ask for, not the mode shown: the instrument is in local
    // mode, so the value is false.
    EXPECT_FALSE(localMode->getValue());
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    configurable(action)->configParameters(listed, L"Miscellaneous", ORVANTA_CMN::UserAccessLevel3, 0);
    EXPECT_TRUE(listed.empty());

    // The instrument takes a few statuses to show remote mode.
    instrument.link().onCommand([&](const std::wstring&) { instrument.clearStatus(); });
    // The reply alone does not end this run; it also waits until a status shows the requested
    // mode, which the hook above brings about.
    action->run(nullptr, L"");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ(Traces{L"/0CCM01\r"}, instrument.lines());

    // Re-armed from the status now shown (remote): the next run asks for local mode.
    action->refresh();
    EXPECT_TRUE(localMode->getValue());
}

TEST_F(ServiceActionTest, AToggleWaitingForTheModeEndsAsAbortedWhenAborted) {
    ControlledInstrument instrument(m_log);
    StatusSpec local;
    local.localMode = true;
    // No hook changes this status later, so the requested remote mode never shows and only the
    // abort can end the run.
    instrument.setStatus(makeStatus(local));
    const auto action = TLX60::ToggleCommunicationsModeAction::create(instrument);
    {
        BackgroundRun run(action, L"");
        ASSERT_TRUE(instrument.link().waitForCommands(1));
        // Several statuses have passed with the mode unchanged, so the action is known to be in
        // its wait and not still sending the command when it is aborted.
        ASSERT_TRUE(instrument.link().waitForStatusReplies(3));
        EXPECT_EQ(ORVANTA_CMN::ActionRunning, action->status());
        action->abort();
    }
    EXPECT_EQ(ORVANTA_CMN::ActionAborted, action->status());
}

} // namespace
