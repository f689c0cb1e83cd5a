/*
 * Runs the model initialization and the bath information actions to their end on the test's own
 * thread, then compares their status, error texts and the commands that reached the scripted link.
 * Each test builds an instrument over the fixture's log, scripts the replies, creates the action
 * and calls run, so the checks follow with no waiting. Replies given with once override the
 * standing ones for a single command, which is how a test makes one step fail and leaves the
 * others good. The pause test also swaps the host clock for one that jumps, and must put it back
 * at the end.
 */
#include "ServiceActionTestSupport.h"

#include "framework/ActionStatus.h"
#include "framework/HostClock.h"
#include "tlx60/actions/ModelInitializationAction.h"
#include "tlx60/actions/RequestBathInfoAction.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IClockSleeper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace serviceactiontest;
using Traces = std::vector<std::wstring>;

// Every parameter query is answered with its own code.
void answerAllQueries(ScriptedLink& link) {
    // Codes are registered without the leading Q, while traces and replies carry it: BI is asked
    // and answered as QBI.
    for (const wchar_t* code : {L"BI", L"PI", L"BT", L"PU", L"PW", L"PM", L"MN", L"CI"})
        link.queryReply(code, std::wstring(L"Q") + code);
}

class ModelInitializationTest : public ::testing::Test {
protected:
    // Belongs to the fixture, so it outlives each instrument a test body builds over it.
    EventLog m_log;
};

// Host time that passes at once: a pause moves it to the pause's end, so that the time it shows is
// the sum of the pauses waited out.
class InstantClock : public HVXCMN::IClock {
public:
    TimePoint now() const override {
        std::lock_guard lock(m_time->mutex);
        return m_time->now;
    }
    // Sleepers share the time through a shared pointer, so pauses of different sleepers add up on
    // one timeline and a sleeper may outlive its clock.
    std::unique_ptr<HVXCMN::IClockSleeper> makeSleeper() override { return std::make_unique<Sleeper>(m_time); }

private:
    struct Time {
        std::mutex mutex;
        TimePoint now{};
    };
    class Sleeper : public HVXCMN::IClockSleeper {
    public:
        explicit Sleeper(std::shared_ptr<Time> time) : m_time(std::move(time)) {}
        // Returns at once. Taking the later of the two times keeps the clock from running
        // backwards: at 500 ms, a deadline of 300 ms leaves it at 500.
        bool sleepUntil(TimePoint deadline) override {
            std::lock_guard lock(m_time->mutex);
            m_time->now = std::max(m_time->now, deadline);
            return true;
        }
        // Nothing to do here or in stop, since sleepUntil holds no thread.
        void wake() override {}
        void stop() override {}

    private:
        const std::shared_ptr<Time> m_time;
    };
    const std::shared_ptr<Time> m_time = std::make_shared<Time>();
};

// The TLX60 series' status interval.
class PacedInstrument : public ControlledInstrument {
public:
    using ControlledInstrument::ControlledInstrument;
    // With the base class's interval of 0, the real and the simulated case would both show no
    // pause.
    std::int64_t statusQueryInterval() const override { return 500; }
};

TEST_F(ModelInitializationTest, AsksForWhatTheFirmwareKnows) {
    struct Case {
        double firmware;
        Traces expected;
    };
    // The versions stand on both sides of each limit: QBI comes in between 1.04 and 1.05, QMN
    // between 1.12 and 1.13, QCI between 1.15 and 1.16.
    const Case cases[] = {
        {1.04, {L"QPI", L"QBT", L"QPU", L"QPW", L"QPM"}},
        {1.05, {L"QBI", L"QPI", L"QBT", L"QPU", L"QPW", L"QPM"}},
        {1.12, {L"QBI", L"QPI", L"QBT", L"QPU", L"QPW", L"QPM"}},
        {1.13, {L"QBI", L"QPI", L"QBT", L"QPU", L"QPW", L"QPM", L"QMN"}},
        {1.15, {L"QBI", L"QPI", L"QBT", L"QPU", L"QPW", L"QPM", L"QMN"}},
        {1.16, {L"QBI", L"QPI", L"QBT", L"QPU", L"QPW", L"QPM", L"QMN", L"QCI"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        ControlledInstrument instrument(m_log, c.firmware);
        // All eight replies are ready whatever the firmware, so the trace shows what the action
        // chose to ask, not what the link could answer.
        answerAllQueries(instrument.link());
        const auto action = TLX_62::ModelInitializationAction::create(instrument);
        EXPECT_EQ(1, action->description().actionType);
        EXPECT_EQ(L"Model Initialization Action", action->description().name);

        action->run(nullptr, L"");

        EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
        EXPECT_EQ(c.expected, instrument.trace());
    }
}

// The queries start no operation. A real instrument is still given two status intervals after each
// reply and two more after it (8 queries: 16 s); the emulator, none, so that a simulated instrument
// is ready as soon as its exchange allows.
TEST_F(ModelInitializationTest, OnlyARealInstrumentIsGivenStatusPausesBetweenTheQueries) {
    const auto clock = std::make_shared<InstantClock>();
    // The host clock is global to the program. The checks below are EXPECTs, which do not leave
    // the function, so the reset after the loop is reached even when one fails.
    ORVANTA_CMN::setHostClock(clock);
    for (const bool simulated : {true, false}) {
        SCOPED_TRACE(simulated ? "simulated" : "real");
        PacedInstrument instrument(m_log);
        instrument.setSimulated(simulated);
        answerAllQueries(instrument.link());
        const auto action = TLX_62::ModelInitializationAction::create(instrument);
        // The clock is not set back between the two passes, so only the difference from here
        // counts.
        const auto began = clock->now();

        action->run(nullptr, L"");

        EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
        EXPECT_EQ(8u, instrument.trace().size());
        // An exact comparison works because this clock moves by pauses alone: 8 queries of 4
        // intervals of 500 ms give 16000, while the simulated pass gives 0.
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock->now() - began).count(),
                  simulated ? 0 : 8 * 4 * 500);
    }
    ORVANTA_CMN::setHostClock(nullptr);
}

TEST_F(ModelInitializationTest, TheReplyOfALaterQueryIsAWrongReply) {
    ControlledInstrument instrument(m_log);
    answerAllQueries(instrument.link());
    Answer later;
    later.kind = Answer::Kind::Text;
    later.text = L"QPM";
    // Replaces the reply to the first QPI only; the rerun below depends on the standing reply
    // being back.
    instrument.link().once(L"PI", later);
    const auto action = TLX_62::ModelInitializationAction::create(instrument);

    action->run(nullptr, L"");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(201), errorMessage(*action));
    EXPECT_EQ("TLX_62::ModelInitializationAction - received 'QPM' while waiting for response to 'QPI' query.",
              errorLog(*action));
    // The run stops at the wrong reply: the six queries after QPI are not sent.
    EXPECT_EQ((Traces{L"QBI", L"QPI"}), instrument.trace());

    // A second run of the same action asks everything again.
    action->run(nullptr, L"");
    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status());
    // The trace runs on across both runs: 2 queries of the failed one and 8 of the complete one.
    EXPECT_EQ(2 + 8u, instrument.trace().size());
}

TEST_F(ModelInitializationTest, AnUnansweredQueryEndsTheRun) {
    ControlledInstrument instrument(m_log);
    answerAllQueries(instrument.link());
    Answer silence;
    silence.kind = Answer::Kind::Silence;
    instrument.link().once(L"PW", silence);
    const auto action = TLX_62::ModelInitializationAction::create(instrument);

    action->run(nullptr, L"");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(200), errorMessage(*action));
    EXPECT_EQ("TLX_62::ModelInitializationAction - timedout while waiting for response to 'QPW' query.",
              errorLog(*action));
    // The unanswered query is in the trace because it was sent; QPM, QMN and QCI never follow.
    EXPECT_EQ((Traces{L"QBI", L"QPI", L"QBT", L"QPU", L"QPW"}), instrument.trace());
}

TEST_F(ModelInitializationTest, BathInformationWaitsForTheElementOfTheContext) {
    ControlledInstrument instrument(m_log);
    Answer busy;
    busy.busyPolls = 3;
    instrument.link().once(L"RB", busy);
    // The number given to create goes into the command (RB01); the context passed to run names the
    // bath to wait for. Here both are 1.
    const auto action = TLX_62::RequestBathInfoAction::create(instrument, 1);
    EXPECT_EQ(1, action->description().actionType);

    action->run(nullptr, L"1");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ(Traces{L"/0CRB01\r"}, instrument.lines());
    // No status is set on the instrument, so this is the link's own status. An action that ended
    // without waiting could leave the tray still busy here.
    EXPECT_FALSE(instrument.currentStatus()->trayIsBusy(1));
}

TEST_F(ModelInitializationTest, BathInformationIgnoresABusyBathOtherThanTheContexts) {
    ControlledInstrument instrument(m_log);
    Answer busy;
    // Over a thousand million polls, so a run that waited for bath 1 would not complete within the
    // test.
    busy.busyPolls = 1u << 30;
    instrument.link().once(L"RB", busy);
    const auto action = TLX_62::RequestBathInfoAction::create(instrument, 1);

    // The command asks bath 1, which stays busy; the context names bath 0, which is idle.
    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ(Traces{L"/0CRB01\r"}, instrument.lines());
}

TEST_F(ModelInitializationTest, BathInformationNamesTheCommandKindInItsLog) {
    ControlledInstrument instrument(m_log);
    Answer wrong;
    wrong.kind = Answer::Kind::WrongCode;
    // The reply then arrives as CPM, the code with a command's C in front, where CRB is expected.
    wrong.text = L"PM";
    instrument.link().once(L"RB", wrong);
    const auto action = TLX_62::RequestBathInfoAction::create(instrument, 0);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(215), errorMessage(*action));
    // A command is logged with a C and the word command, where the initialization tests see a Q
    // and the word query.
    EXPECT_EQ("TLX_62::RequestBathInfoAction - received 'CPM' while waiting for response to 'CRB' command.",
              errorLog(*action));
}

} // namespace
