#include "ServiceActionTestSupport.h"

#include "framework/ActionStatus.h"
#include "tlx60/actions/ModelInitializationAction.h"
#include "tlx60/actions/RequestBathInfoAction.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXExceptionLogger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace serviceactiontest;
using Traces = std::vector<std::wstring>;

const std::shared_ptr<protocoltest::RecordingExceptionSink> gLogSink = protocoltest::processLogSink();

// Every parameter query is answered with its own code.
void answerAllQueries(ScriptedLink& link) {
    for (const wchar_t* code : {L"BI", L"PI", L"BT", L"PU", L"PW", L"PM", L"MN", L"CI"})
        link.queryReply(code, std::wstring(L"Q") + code);
}

class ModelInitializationTest : public ::testing::Test {
protected:
    EventLog m_log;
};

TEST_F(ModelInitializationTest, AsksForWhatTheFirmwareKnows) {
    struct Case {
        double firmware;
        Traces expected;
    };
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
        answerAllQueries(instrument.link());
        const auto action = TLX_62::ModelInitializationAction::create(instrument);
        EXPECT_EQ(1, action->description().actionType);
        EXPECT_EQ(L"Model Initialization Action", action->description().name);

        action->run(nullptr, L"");

        EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
        EXPECT_EQ(c.expected, instrument.trace());
    }
}

TEST_F(ModelInitializationTest, TheReplyOfALaterQueryIsAWrongReply) {
    ControlledInstrument instrument(m_log);
    answerAllQueries(instrument.link());
    Answer later;
    later.kind = Answer::Kind::Text;
    later.text = L"QPM";
    instrument.link().once(L"PI", later);
    const auto action = TLX_62::ModelInitializationAction::create(instrument);

    action->run(nullptr, L"");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(201), errorMessage(*action));
    EXPECT_EQ("TLX_62::ModelInitializationAction - received 'QPM' while waiting for response to 'QPI' query.",
              errorLog(*action));
    EXPECT_EQ((Traces{L"QBI", L"QPI"}), instrument.trace());

    // A second run of the same action asks everything again.
    action->run(nullptr, L"");
    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status());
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
    EXPECT_EQ((Traces{L"QBI", L"QPI", L"QBT", L"QPU", L"QPW"}), instrument.trace());
}

TEST_F(ModelInitializationTest, BathInformationWaitsForTheElementOfTheContext) {
    ControlledInstrument instrument(m_log);
    Answer busy;
    busy.busyPolls = 3;
    instrument.link().once(L"RB", busy);
    const auto action = TLX_62::RequestBathInfoAction::create(instrument, 1);
    EXPECT_EQ(1, action->description().actionType);

    action->run(nullptr, L"1");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ(Traces{L"/0CRB01\r"}, instrument.lines());
    EXPECT_FALSE(instrument.currentStatus()->trayIsBusy(1));
}

TEST_F(ModelInitializationTest, BathInformationIgnoresABusyBathOtherThanTheContexts) {
    ControlledInstrument instrument(m_log);
    Answer busy;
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
    wrong.text = L"PM";
    instrument.link().once(L"RB", wrong);
    const auto action = TLX_62::RequestBathInfoAction::create(instrument, 0);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(215), errorMessage(*action));
    EXPECT_EQ("TLX_62::RequestBathInfoAction - received 'CPM' while waiting for response to 'CRB' command.",
              errorLog(*action));
}

} // namespace
