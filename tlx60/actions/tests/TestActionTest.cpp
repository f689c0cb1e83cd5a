// The sample test actions of the TLX62 (common steps, measure and check actions), the module's
// self-registering tube-type and test-action factories and the parameter copier, run against a
// scripted instrument link.

#include "tlx60/actions/tests/ActionTestSupport.h"

#include "framework/ActionThread.h"
#include "framework/BoolDataItem.h"
#include "framework/ConfigParameterMap.h"
#include "framework/ErrorInfo.h"
#include "framework/IAction.h"
#include "framework/IConfigurable.h"
#include "framework/NumericDataItems.h"
#include "framework/WStringDataItem.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/CheckStandardMethod.h"
#include "kincore/DieselFuelsMethod.h"
#include "kincore/IKinematicSample.h"
#include "kincore/ITubeType.h"
#include "kincore/JetFuelsMethod.h"
#include "kincore/KVDropCriteria.h"
#include "kincore/KVSample.h"
#include "kincore/KVSampleArchiveFilter.h"
#include "kincore/MockKVArchive.h"
#include "kincore/NullAction.h"
#include "kincore/NullMethod.h"
#include "kincore/PreheatTypeDataItem.h"
#include "kincore/TargetBulbDataItem.h"
#include "kincore/UserKV5Method.h"
#include "tlx60/actions/CheckKVAction.h"
#include "tlx60/actions/CopyConfigParameter.h"
#include "tlx60/actions/MeasureKVAction.h"
#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TubeTypeFactory.h"
#include "tlx60/model/MethodModel.h"
#include "tlx60/protocol/TLX60Strings.h"

#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace tlx60actiontest;

constexpr std::uint8_t kTube = 0;
// The run context is a comma-separated text. Its 0 and 3 come back as the element and sample bytes
// of a pull, so a pull's field starts with 0003, and the 3 is also the sample index of the
// archived sample.
const std::wstring kContext = L"0,3,255";

// Builds a single item through a throwaway map, since the Add functions put their result into a
// map under its key. The returned shared pointer keeps the item alive after the map is gone.
std::shared_ptr<ORVANTA_CMN::IConfigParameter> uint16Item(const std::wstring& key, std::uint16_t value) {
    ORVANTA_CMN::ConfigParameterMap map;
    ORVANTA_CMN::AddUINT16(map, value, 0, key, std::wstring(), key, L"Tube", std::wstring(), L"%d",
                           ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeText);
    return map[key];
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter> floatItem(const std::wstring& key, float value) {
    ORVANTA_CMN::ConfigParameterMap map;
    ORVANTA_CMN::AddFloat(map, value, 0, key, std::wstring(), key, L"Tube", std::wstring(), L"%f",
                          ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeText);
    return map[key];
}

// A method of the kind the description names, over a parameter model of its own.
std::shared_ptr<KV_COMMON::ITestMethod> makeMethod(const ORVANTA_CMN::ActionDescription& method, std::uint8_t) {
    // Each call builds a new model, so two methods made here share no parameter values and a test
    // can change one without touching another.
    const auto model = TLX60::MethodModel::create(kFirmware116, 2);
    // The kind is chosen by comparing description names, and a name that matches none of the tests
    // falls through to the base oils method. The null method is the one kind that takes no model.
    if (method.name == KV_COMMON::NullMethod::methodDescription().name)
        return KV_COMMON::NullMethod::create();
    if (method.name == KV_COMMON::CheckStandardMethod::methodDescription().name)
        return KV_COMMON::CheckStandardMethod::create(model);
    if (method.name == KV_COMMON::DieselFuelsMethod::methodDescription().name)
        return KV_COMMON::DieselFuelsMethod::create(model);
    if (method.name == KV_COMMON::UserKV5Method::methodDescription().name)
        return KV_COMMON::UserKV5Method::create(model);
    if (method.name == KV_COMMON::JetFuelsMethod::methodDescription().name)
        return KV_COMMON::JetFuelsMethod::create(model);
    return KV_COMMON::BaseOilsMethod::create(model);
}

// The argument field of a line as hex text: the characters after "/0" and the command kind and code.
std::wstring fieldOf(const std::wstring& line) {
    // Skips the five leading characters (two of the prefix, one of the kind, two of the code) and
    // drops the last character, hence size minus 6: a line of 18 characters yields a field of 12.
    // A line needs at least 6 characters, because the unsigned count would wrap below that.
    return line.substr(5, line.size() - 6);
}

// Fixture for the tests against the scripted instrument. SetUp scripts the link's answers,
// measure() builds an action over m_instrument and m_archive, run() executes it, and the tests
// then compare the lines sent with the samples archived. Commands are checked as a complete
// ordered trace, so an added or missing command fails a test even when the result is right.
class TestActionTest : public ::testing::Test {
protected:
    // Also called directly by a test that needs a new instrument for each case. It replaces
    // m_instrument with everything scripted on it, but leaves m_archive and m_log as they are, so
    // such a caller must replace the archive itself.
    void SetUp() override {
        m_instrument = ScriptedInstrument::create(m_log);
        m_instrument->setMethodSource(makeMethod);
        // Type 1 is the tube without a drain tray. The Veltra test puts type 7 in its place before
        // it creates its action.
        m_instrument->setParameter(kTube, uint16Item(L"Tube Type", 1));
        m_instrument->setParameter(kTube, floatItem(L"B1 C Constant", 0.0125f));
        m_instrument->setParameter(kTube, floatItem(L"B1 E Constant", 2.5f));

        Answer drain;
        // The drain stays busy for two polls and then delivers 250.0 with bulb 1. Every drain
        // gives the same result, so the first two determinations match and a normal test ends
        // after two drains.
        drain.busyPolls = 2;
        drain.setsResult = true;
        drain.result = {250.0, 1};
        link().always(L"SD", drain);
        // The bath seeks its new temperature for a few polls.
        Answer bathTemp;
        bathTemp.busyPolls = 3;
        bathTemp.busyStatusCode = 2;
        link().always(L"BT", bathTemp);
        // The PU query follows each bath temperature command, so a test that changes the
        // temperature needs this reply. It shows up in the trace as QPU.
        link().queryReply(L"PU", L"QPU00");
        // The actions are created only once a status has arrived, so that they start from a known
        // instrument state.
        ASSERT_TRUE(m_instrument->waitForStatus());
    }

    ScriptedLink& link() { return m_instrument->link(); }

    // The settings are a run of bracketed keys, each followed by its value, as in [Wet Tube]True.
    // The action receives the archive that m_archive holds at this moment, so a test that wants an
    // empty one must replace it before calling this.
    std::shared_ptr<ORVANTA_CMN::IAction> measure(const std::wstring& settings = std::wstring()) {
        return TLX60::MeasureKVAction::create(*m_instrument, makeMethod(KV_COMMON::BaseOilsMethod::methodDescription(), 0),
                                              m_archive, kTube, settings);
    }

    // Calls the action directly on the test's own thread, which is why the tests can read status,
    // trace and archive right after it. The test of the lost link needs a separate thread instead.
    void run(ORVANTA_CMN::IAction& action) {
        action.run(std::make_shared<LoggingActionWatcher>(m_log), kContext);
    }

    // Reads back through a default filter. A record of another class would appear as a null entry
    // instead of being left out, so the size is the number of records retrieved.
    std::vector<std::shared_ptr<KV_COMMON::KVSample>> archived() {
        ORVANTA_CMN::ArchiveDataList records;
        m_archive->retrieveData(records, KV_COMMON::KVSampleArchiveFilter());
        std::vector<std::shared_ptr<KV_COMMON::KVSample>> samples;
        for (const auto& record : records)
            samples.push_back(std::dynamic_pointer_cast<KV_COMMON::KVSample>(record));
        return samples;
    }

    // Keeps the order of sending, so index 0 is the first command with that code. The lines pile
    // up over the life of the instrument, and a test that runs several actions on one instrument
    // has to cut off the earlier ones.
    std::vector<std::wstring> linesOf(const std::wstring& code) {
        std::vector<std::wstring> lines;
        for (const std::wstring& line : link().sent()) {
            if (traceEntry(line, 1) == code)
                lines.push_back(line);
        }
        return lines;
    }

    // Declared before the instrument that is created with it, so it is destroyed after the
    // instrument.
    EventLog m_log;
    std::shared_ptr<ScriptedInstrument> m_instrument;
    std::shared_ptr<KV_COMMON::MockKVArchive> m_archive = std::make_shared<KV_COMMON::MockKVArchive>();
};

TEST_F(TestActionTest, MeasureRunsTheTestAtAnotherTemperatureAndArchivesTheSample) {
    // Asking for 100 degrees brings in two BT commands, each followed by QPU: one before the first
    // pull, and one after the last drain for the return to rest.
    const auto action = measure(L"[Test Temp 1]100.00");
    action->setID(L"Oil 7");
    run(*action);

    EXPECT_EQ(link().trace(), (std::vector<std::wstring>{L"SM", L"BT", L"QPU", L"SP", L"TS", L"AT", L"SD", L"SP",
                                                         L"TS", L"AT", L"SD", L"BT", L"QPU", L"SW", L"WP"}));
    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionCompleted);
    EXPECT_FALSE(action->error());

    // Element 0, sample 3, three tube sensors; the first pull finds the bulb, the second takes the last.
    const auto pulls = linesOf(L"SP");
    ASSERT_EQ(pulls.size(), 2u);
    // The last two bytes number the determination, low byte first: 0100 is 1 and 0200 is 2. The
    // byte before them changes from 04 to 05 between the pull that looks for the bulb and the one
    // that uses it.
    EXPECT_EQ(fieldOf(pulls[0]).substr(0, 12), L"000303040100");
    EXPECT_EQ(fieldOf(pulls[1]).substr(0, 12), L"000303050200");
    const auto bathTemps = linesOf(L"BT");
    ASSERT_EQ(bathTemps.size(), 2u);

    const auto samples = archived();
    ASSERT_EQ(samples.size(), 1u);
    const KV_COMMON::KVSample& sample = *samples[0];
    std::vector<double> times;
    sample.effluxTimes(times);
    // Two entries, one for each drain of the trace, both with the scripted 250.0.
    EXPECT_EQ(times, (std::vector<double>{250.0, 250.0}));
    EXPECT_TRUE(sample.valid());
    EXPECT_EQ(sample.name(), L"Oil 7");
    EXPECT_EQ(sample.sampleIndex(), 3);
    EXPECT_EQ(sample.bulbUsed(), 1);
    // The constants come from the B1 items of SetUp, matching bulb 1 of the drain result. They are
    // compared as float because the items hold floats, and 0.0125f widened to double is not the
    // double 0.0125.
    EXPECT_FLOAT_EQ(float(sample.tubeConstantC()), 0.0125f);
    EXPECT_FLOAT_EQ(float(sample.tubeConstantE()), 2.5f);
    EXPECT_EQ(sample.methodName(), KV_COMMON::BaseOilsMethod::methodDescription().name);
}

// The coolers are forced on for the return to rest, under every language of the user interface.
TEST_F(TestActionTest, CoolerChoiceOfATemperatureReachesTheInstrumentInEveryLanguage) {
    // The instrument's coolers are on, yet the first BT below must carry 00, so that byte has to
    // come from the choice made for the temperature and not from the instrument's present state.
    m_instrument->setCoolers(true);
    for (const char* language : {"en", "ru"}) {
        SCOPED_TRACE(language);
        platform::resources::setLanguageOverride(language);
        // Both languages run on the same instrument, so the second pass starts with the two BT
        // lines of the first already in the list. This count lets the pass drop them and look at
        // its own pair.
        const std::size_t before = linesOf(L"BT").size();
        const auto action = measure(L"[Test Temp 1]100.00");
        run(*action);
        // Set again before the checks, because a failing ASSERT returns from the test at once and
        // would leave the language in force for the tests that follow.
        platform::resources::setLanguageOverride("");

        auto bathTemps = linesOf(L"BT");
        bathTemps.erase(bathTemps.begin(), bathTemps.begin() + std::ptrdiff_t(before));
        ASSERT_EQ(bathTemps.size(), 2u);
        // Element byte, then the record: the coolers byte is its 18th.
        EXPECT_EQ(fieldOf(bathTemps[0]).substr(2 + 2 * 17, 2), L"00");
        EXPECT_EQ(fieldOf(bathTemps[1]).substr(2 + 2 * 17, 2), L"01");
        // The temperature is the fifth to eighth byte of the record, in thousandths of a degree
        // with the low byte first: A0 86 01 00 is 0x000186A0, or 100000, which is 100.000.
        EXPECT_EQ(fieldOf(bathTemps[0]).substr(2 + 2 * 4, 8), L"A0860100"); // 100.000 degrees
    }
}

TEST_F(TestActionTest, CheckActionTakesTheKnownValueOfTheSecondTemperature) {
    struct Case {
        const wchar_t* knownKV2;
        double expected;
    };
    // A known value other than zero replaces the check standard for the run: 3.2 is used instead
    // of 10.5. Zero counts as not given, so the second case keeps 10.5.
    for (const Case& c : {Case{L"3.2", 3.2}, Case{L"0", 10.5}}) {
        // Narrowing character by character is enough here, as the values consist of digits and a
        // point.
        SCOPED_TRACE(std::string(c.knownKV2, c.knownKV2 + wcslen(c.knownKV2)));
        // A new archive for each case keeps the expected number of samples at one.
        m_archive = std::make_shared<KV_COMMON::MockKVArchive>();
        const auto action = TLX60::CheckKVAction::create(
            *m_instrument, makeMethod(KV_COMMON::CheckStandardMethod::methodDescription(), 0), m_archive, kTube,
            std::wstring(L"[Check Standard KV]10.5[Known KV 2]") + c.knownKV2 + L"[Test Temp 1]100.00");
        run(*action);

        ASSERT_EQ(action->status(), ORVANTA_CMN::ActionCompleted);
        const auto standard = std::dynamic_pointer_cast<ORVANTA_CMN::DoubleDataItem>(
            dynamic_cast<ORVANTA_CMN::IConfigurable&>(*action).getConfigParameter(L"Check Standard KV", 0));
        ASSERT_TRUE(standard);
        // The chosen value must be visible in two places: in the action's own Check Standard KV
        // parameter after the run, and in the sample that was archived.
        EXPECT_DOUBLE_EQ(standard->getValue(), c.expected);
        const auto samples = archived();
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_DOUBLE_EQ(samples[0]->knownValue(), c.expected);
    }
}

TEST_F(TestActionTest, CheckActionMustBeConfiguredUntilRefreshedAndListsItsKnownValues) {
    const auto check = TLX60::CheckKVAction::create(
        *m_instrument, makeMethod(KV_COMMON::CheckStandardMethod::methodDescription(), 0), m_archive, kTube, L"");
    // A new check action asks to be configured, and refresh() alone clears that. A measure action
    // does not ask for it even when new.
    EXPECT_TRUE(check->mustConfigure());
    check->refresh();
    EXPECT_FALSE(check->mustConfigure());
    EXPECT_FALSE(measure()->mustConfigure());

    std::vector<ORVANTA_CMN::ItemDescription> items;
    dynamic_cast<ORVANTA_CMN::IConfigurable&>(*check).configParameters(items, L"Known KVs",
                                                                       ORVANTA_CMN::UserAccessLevel3, kTube);
    ASSERT_EQ(items.size(), 20u);
    // The list is in numeric order. Sorted as text, Known KV 9 would come last and not Known KV
    // 20.
    EXPECT_EQ(items.front().key, L"Known KV 1");
    EXPECT_EQ(items.back().key, L"Known KV 20");

    // The measure action has no check standard of its own; the method's parameters are its own.
    const auto measureAction = measure();
    auto& measured = dynamic_cast<ORVANTA_CMN::IConfigurable&>(*measureAction);
    EXPECT_FALSE(measured.getConfigParameter(L"Check Standard KV", 0));
    EXPECT_TRUE(measured.getConfigParameter(L"Wet Tube", 0));
    EXPECT_TRUE(measured.getConfigParameter(L"Preheat Type Setting", 0));
}

TEST_F(TestActionTest, WettingRunFindsTheBulbWithoutADetermination) {
    const auto action = measure(L"[Wet Tube]True");
    run(*action);

    // The wetting run is the first SP and SD pair. It has no TS or AT, and two full determinations
    // follow it.
    EXPECT_EQ(link().trace(), (std::vector<std::wstring>{L"SM", L"SP", L"SD", L"SP", L"TS", L"AT", L"SD", L"SP",
                                                         L"TS", L"AT", L"SD", L"SW", L"WP"}));
    const auto pulls = linesOf(L"SP");
    ASSERT_EQ(pulls.size(), 3u);
    // The wetting run carries FFFF where a determination has its number, in the pull and in the
    // drain alike. Its pull has the 04 that the first determination has otherwise, so the bulb is
    // already found when determination 1 pulls with 05.
    EXPECT_EQ(fieldOf(pulls[0]).substr(6, 6), L"04FFFF");
    EXPECT_EQ(fieldOf(pulls[1]).substr(6, 6), L"050100");
    EXPECT_EQ(fieldOf(linesOf(L"SD")[0]).substr(2, 4), L"FFFF");
    // The wetting run's drop is no result.
    const auto samples = archived();
    ASSERT_EQ(samples.size(), 1u);
    std::vector<double> times;
    samples[0]->effluxTimes(times);
    EXPECT_EQ(times.size(), 2u);
}

TEST_F(TestActionTest, VeltraTubeMovesTheTrayAroundEachDrainAndHidesTheBPipeParameters) {
    // Looks for BPipe anywhere in the key, so a single such parameter in the list is enough.
    const auto hasBPipe = [](const std::vector<ORVANTA_CMN::ItemDescription>& items) {
        return std::any_of(items.begin(), items.end(), [](const auto& item) {
            return item.key.find(L"BPipe") != std::wstring::npos;
        });
    };
    std::vector<ORVANTA_CMN::ItemDescription> ubbelohde;
    const auto ubbelohdeAction = measure();
    dynamic_cast<ORVANTA_CMN::IConfigurable&>(*ubbelohdeAction).configParameters(ubbelohde, L"Wash",
                                                                           ORVANTA_CMN::UserAccessLevel3, kTube);
    EXPECT_TRUE(hasBPipe(ubbelohde));

    // The type has to change before measure() is called, as the action below is expected to show
    // the parameters of the new tube. The factory test lists 7 as one of the two Veltra types.
    m_instrument->setParameter(kTube, uint16Item(L"Tube Type", 7));
    const auto action = measure();
    std::vector<ORVANTA_CMN::ItemDescription> veltra;
    dynamic_cast<ORVANTA_CMN::IConfigurable&>(*action).configParameters(veltra, L"Wash", ORVANTA_CMN::UserAccessLevel3,
                                                                        kTube);
    EXPECT_FALSE(veltra.empty());
    EXPECT_FALSE(hasBPipe(veltra));

    action->run(std::make_shared<LoggingActionWatcher>(m_log), L"0,3,1");
    // Each drain is enclosed by two PM commands, the first coming after AT and the second after
    // SD. Two determinations therefore give four moves.
    EXPECT_EQ(link().trace(), (std::vector<std::wstring>{L"SM", L"SP", L"TS", L"AT", L"PM", L"SD", L"PM", L"SP", L"TS",
                                                         L"AT", L"PM", L"SD", L"PM", L"SW", L"WP"}));
    const auto moves = linesOf(L"PM");
    ASSERT_EQ(moves.size(), 4u);
    // The first two bytes are element and sample as in a pull, and the third is the tray position:
    // 00 ahead of the drain and 02 after it.
    EXPECT_EQ(fieldOf(moves[0]), L"000300");
    EXPECT_EQ(fieldOf(moves[1]), L"000302");
}

TEST_F(TestActionTest, FailedSoakIsReportedAndTheDeterminationGoesOn) {
    Answer silence;
    silence.kind = Answer::Kind::Silence;
    // Only the first TS goes unanswered. The second determination gets its normal reply, which
    // leaves exactly one error to find in the log.
    link().once(L"TS", silence);
    const auto action = measure();
    run(*action);

    EXPECT_EQ(link().trace(), (std::vector<std::wstring>{L"SM", L"SP", L"TS", L"AT", L"SD", L"SP", L"TS", L"AT", L"SD",
                                                         L"SW", L"WP"}));
    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionCompleted);
    // The timeout goes to the instrument's logger at level 0 and is not kept as the action's
    // error, so the test still counts as completed.
    EXPECT_FALSE(action->error());
    const auto errors = m_instrument->logger()->errors();
    ASSERT_EQ(errors.size(), 1u);
    // Checked first because the comparison that follows would also hold if the string resource
    // were missing and both sides were empty.
    EXPECT_FALSE(errors[0]->message.empty());
    EXPECT_EQ(errors[0]->message, TLX60::LoadTLX60String(250));
    EXPECT_EQ(errors[0]->developerMessage,
              "TLX60::CommonTestAction - timedout while waiting for response to 'TS' command.");
    EXPECT_EQ(errors[0]->level, HVXCMN::HVXLevel0);
}

TEST_F(TestActionTest, WrongReplyToThePullEndsTheTestWithAnError) {
    Answer wrong;
    wrong.kind = Answer::Kind::WrongCode;
    wrong.text = L"XX";
    link().once(L"SP", wrong);
    const auto action = measure();
    run(*action);

    // Nothing more of the determination; the failed test is stored and the tube washed.
    EXPECT_EQ(link().trace(), (std::vector<std::wstring>{L"SM", L"SP", L"SW"}));
    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionEndedWithError);
    ASSERT_TRUE(action->error());
    EXPECT_EQ(action->error()->message, TLX60::LoadTLX60String(251));
    EXPECT_EQ(action->error()->developerMessage,
              "TLX60::CommonTestAction - received 'XX' while waiting for response to 'SP' command.");
    const auto samples = archived();
    ASSERT_EQ(samples.size(), 1u);
    // The failed test still leaves a record, marked invalid, so the archive shows that it was
    // attempted.
    EXPECT_FALSE(samples[0]->valid());
}

TEST_F(TestActionTest, SampleValidityFollowsTheMatchAndTheTemperatureSwing) {
    struct Case {
        const char* name;
        double bathTemperature;
        bool matched;
        bool valid;
        std::vector<unsigned> messages;
    };
    // The bath target is 40.0. A reading of 40.02 is 0.02 away and passes, while 40.021 is 0.021
    // away and fails, so the limit lies between the two. The cases also combine this with a
    // missing match to show that either cause alone makes the sample invalid.
    const Case cases[] = {
        {"swing equal to the tolerance", 40.02, true, true, {}},
        {"swing above the tolerance", 40.021, true, false, {253}},
        {"no matched set", 40.0, false, false, {252}},
        {"both", 40.05, false, false, {252, 253}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case a new instrument, so that neither logged errors nor unused scripted
        // drains carry over from the case before.
        SetUp();
        m_archive = std::make_shared<KV_COMMON::MockKVArchive>();
        BathState bath;
        bath.targetTemperature = 40.0;
        bath.currentTemperature = c.bathTemperature;
        link().setBath(kTube, bath);
        // The new bath temperature reaches the instrument with a status, so the action must not
        // start until one has come in.
        ASSERT_TRUE(m_instrument->waitForStatus());
        if (!c.matched) {
            // These three single-use answers come ahead of the standing 250.0 drain. With 50
            // between neighbouring times, no two of them agree.
            for (double time : {200.0, 250.0, 300.0}) {
                Answer drain;
                drain.setsResult = true;
                drain.result = {time, 1};
                link().once(L"SD", drain);
            }
        }
        const auto action = measure();
        run(*action);

        // An invalid sample is a result and not a failure: the action completes in all four cases,
        // and only the sample and the logged messages differ.
        EXPECT_EQ(action->status(), ORVANTA_CMN::ActionCompleted);
        const auto samples = archived();
        ASSERT_EQ(samples.size(), 1u);
        EXPECT_EQ(samples[0]->valid(), c.valid);
        std::vector<unsigned> reported;
        // Goes through the errors in the order they were logged and ignores other messages. In the
        // last case this also fixes the order, with 252 for the match ahead of 253 for the swing.
        for (const auto& error : m_instrument->logger()->errors()) {
            for (unsigned id : {252u, 253u}) {
                if (error->message == TLX60::LoadTLX60String(id))
                    reported.push_back(id);
            }
        }
        EXPECT_EQ(reported, c.messages);
    }
}

// A result that cannot be stored must not pass for a stored one.
TEST_F(TestActionTest, SampleWithoutAnArchiveFailsTheTest) {
    // The flag is static and shared by the whole process, so its value is saved and put back. It
    // is needed only while the action is created with a null archive, and is restored before the
    // run.
    const bool archives = KV_COMMON::ArchiveFactory::m_databaseExists;
    KV_COMMON::ArchiveFactory::m_databaseExists = false;
    const auto action = TLX60::MeasureKVAction::create(
        *m_instrument, makeMethod(KV_COMMON::BaseOilsMethod::methodDescription(), 0), nullptr, kTube, L"");
    KV_COMMON::ArchiveFactory::m_databaseExists = archives;
    run(*action);

    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionEndedWithError);
    ASSERT_TRUE(action->error());
    EXPECT_EQ(action->error()->message, TLX60::LoadTLX60String(254));
    EXPECT_GE(action->error()->level, HVXCMN::HVXLevel1);
    const auto trace = link().trace();
    // The tube is still washed once, but WP is missing, as after any other test here that ends
    // with an error.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), L"SW"), 1);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), L"WP"), 0);
}

// The same test over the TLX62 driver: the driver decodes the replies, reads the tube back after
// each bath change and answers the multi-temperature questions itself.
TEST(TestActionOverDriverTest, MeasureRunsOverTheDriverAndArchivesTheSample) {
    EventLog log;
    DriverRig rig(log);
    TubeRecord tube;
    // The three bulbs have different constants, so the checks at the end show that those of bulb
    // 1, the one in the drain result, were taken.
    tube.c = {0.0125f, 0.02f, 0.03f};
    tube.e = {2.5f, 0.0f, 0.0f};
    rig.setTubes(tube, TubeRecord{});
    ASSERT_TRUE(rig.waitForStatus());
    Answer drain;
    drain.busyPolls = 2;
    drain.setsResult = true;
    drain.result = {250.0, 1};
    rig.link().always(L"SD", drain);
    Answer bathTemp;
    bathTemp.busyPolls = 3;
    bathTemp.busyStatusCode = 2;
    rig.link().always(L"BT", bathTemp);

    const auto archive = std::make_shared<KV_COMMON::MockKVArchive>();
    const auto action = TLX60::TestActionFactory::getFactory().createAction(
        KV_COMMON::BaseOilsMethod::methodDescription(), rig.driver(), kTube,
        L"[Preheat Temperature]60[Test Temp 1]100.00", archive);
    ASSERT_TRUE(action);
    action->setID(L"Oil 8");
    action->run(std::make_shared<LoggingActionWatcher>(log), kContext);

    // The same sequence as over the scripted instrument, although no reply to PU is scripted here.
    EXPECT_EQ(rig.link().trace(), (std::vector<std::wstring>{L"SM", L"BT", L"QPU", L"SP", L"TS", L"AT", L"SD", L"SP",
                                                             L"TS", L"AT", L"SD", L"BT", L"QPU", L"SW", L"WP"}));
    EXPECT_TRUE(rig.link().unsendable().empty());
    EXPECT_EQ(action->status(), ORVANTA_CMN::ActionCompleted);
    ORVANTA_CMN::ArchiveDataList records;
    archive->retrieveData(records, KV_COMMON::KVSampleArchiveFilter());
    ASSERT_EQ(records.size(), 1u);
    const auto sample = std::dynamic_pointer_cast<KV_COMMON::KVSample>(records.front());
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->name(), L"Oil 8");
    EXPECT_TRUE(sample->valid());
    EXPECT_EQ(sample->bulbUsed(), 1);
    EXPECT_FLOAT_EQ(float(sample->tubeConstantC()), 0.0125f);
    EXPECT_FLOAT_EQ(float(sample->tubeConstantE()), 2.5f);
}

// The driver keeps the last busy bits when its link goes quiet: only the loss can end the test's wait
// then, and the element's abort can never be seen to finish.
TEST(TestActionOverDriverTest, ALostLinkEndsEveryWaitOfTheTestWithAnError) {
    // Each case stops the link inside a different wait. For the bath, the standing answer belongs
    // to BT but the link goes quiet after PU, because that query follows BT before the wait on the
    // temperature begins.
    const struct {
        const char* name;
        // Keeps the tray busy (with the status code) for good.
        std::wstring endless;
        std::uint8_t busyStatusCode;
        // The link goes quiet once it has answered this command.
        std::wstring quietAfter;
        bool abortFirst;
    } cases[] = {
        {"the drain runs", L"SD", 1, L"SD", false},
        {"the drain runs and the test is aborted", L"SD", 1, L"SD", true},
        {"the bath seeks the test temperature", L"BT", 2, L"PU", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new log for each case matters for the wait below: the finish entry of an earlier case
        // would otherwise satisfy it at once.
        EventLog log;
        DriverRig rig(log);
        ASSERT_TRUE(rig.waitForStatus());
        Answer endless;
        // So many polls that the busy state cannot end by itself within the test.
        endless.busyPolls = 1'000'000'000;
        endless.busyStatusCode = c.busyStatusCode;
        rig.link().always(c.endless, endless);
        rig.link().goQuietAfter(c.quietAfter);

        const auto action = TLX60::TestActionFactory::getFactory().createAction(
            KV_COMMON::BaseOilsMethod::methodDescription(), rig.driver(), kTube,
            L"[Preheat Temperature]60[Test Temp 1]100.00", std::make_shared<KV_COMMON::MockKVArchive>());
        ASSERT_TRUE(action);
        // The action needs its own thread, since it blocks in the wait while this thread aborts it
        // and signals the loss.
        const auto thread = ORVANTA_CMN::ActionThread::create(action);
        ASSERT_TRUE(thread->start(std::make_shared<LoggingActionWatcher>(log), kContext, nullptr));
        // Abort and loss must come after the link has gone quiet. Sent earlier, they could reach
        // the action before it is in the wait that the case is about.
        ASSERT_TRUE(rig.link().waitUntilQuiet());
        if (c.abortFirst)
            action->abort();
        rig.link().client()->signalCommunicationsLoss();

        // Without the finish entry the action may still be running, so its status and error are
        // not looked at and the next case is tried.
        if (!log.waitFor(L"finish " + kContext)) {
            ADD_FAILURE() << "the test did not end";
            continue;
        }
        // The aborted case expects the same outcome as the others: the loss of the link decides
        // the status, not the abort before it.
        EXPECT_EQ(action->status(), ORVANTA_CMN::ActionEndedWithError);
        ASSERT_TRUE(action->error());
        EXPECT_EQ(action->error()->message, TLX60::LoadTLX60String(4000));
    }
}

// ---- Factories and the parameter copier ----

TEST(TubeTypeFactoryTest, OneFactoryWithTheLibrarysTubeTypes) {
    // The async policy forces two real threads, where the default policy could run both calls one
    // after the other on this thread. Both must get the address of the same object.
    auto first = std::async(std::launch::async, [] { return &TLX60::TubeTypeFactory::getFactory(); });
    auto second = std::async(std::launch::async, [] { return &TLX60::TubeTypeFactory::getFactory(); });
    EXPECT_EQ(first.get(), second.get());
    KV_COMMON::IKVTubeTypeFactory& factory = TLX60::TubeTypeFactory::getFactory();

    std::vector<KV_COMMON::TubeTypeDescription> descriptions;
    factory.retrieveTubeTypeDescriptions(descriptions);
    EXPECT_EQ(descriptions.size(), 8u);
    for (std::uint16_t id = 1; id <= 8; ++id) {
        const auto tube = factory.createTubeType(id);
        ASSERT_TRUE(tube) << id;
        const bool veltra = tube->description().internalName().find(L"Veltra") != std::wstring::npos;
        // Types 7 and 8 are the Veltra tubes and 1 to 6 are not. An id outside the known range,
        // such as 9 below, gives null.
        EXPECT_EQ(veltra, id == 7 || id == 8) << id;
    }
    EXPECT_FALSE(factory.createTubeType(9));
}

TEST_F(TestActionTest, TestActionFactoryCreatesTheActionOfEachMethod) {
    KV_COMMON::ITestActionFactory& factory = TLX60::TestActionFactory::getFactory();
    auto other = std::async(std::launch::async, [] { return &TLX60::TestActionFactory::getFactory(); });
    EXPECT_EQ(other.get(), &factory);

    const auto create = [&](const ORVANTA_CMN::ActionDescription& method) {
        return factory.createAction(method, *m_instrument, kTube, std::wstring(), m_archive);
    };
    // The action class follows from the method: check standard gives a check action, the ordinary
    // methods a measure action, and the null method a null action. The check action still reports
    // the method's name in its description, not one of its own.
    const auto check = create(KV_COMMON::CheckStandardMethod::methodDescription());
    ASSERT_TRUE(check);
    EXPECT_TRUE(dynamic_cast<TLX60::CheckKVAction*>(check.get()));
    EXPECT_EQ(check->description().name, KV_COMMON::CheckStandardMethod::methodDescription().name);
    for (const auto& method : {KV_COMMON::BaseOilsMethod::methodDescription(),
                               KV_COMMON::DieselFuelsMethod::methodDescription(),
                               KV_COMMON::UserKV5Method::methodDescription()}) {
        const auto action = create(method);
        EXPECT_TRUE(dynamic_cast<TLX60::MeasureKVAction*>(action.get())) << std::string(method.name.begin(), method.name.end());
    }
    EXPECT_TRUE(dynamic_cast<KV_COMMON::NullAction*>(create(KV_COMMON::NullMethod::methodDescription()).get()));
    // A method without a registered action gives null, even though makeMethod can build the method
    // itself.
    EXPECT_FALSE(create(KV_COMMON::JetFuelsMethod::methodDescription()));

    std::vector<ORVANTA_CMN::ActionDescription> methods;
    factory.retrieveMethodDescriptions(methods, std::wstring());
    EXPECT_EQ(methods.size(), 14u);
    EXPECT_EQ(TLX60::MeasureKVAction::actionDescription().number, 100);
    EXPECT_EQ(TLX60::CheckKVAction::actionDescription().number, 101);
}

TEST(CopyConfigParameterTest, CopiesItemsOfTheListedClassesOnly) {
    // The map is keyed by the longer text of each call, such as Double, and not by the short name
    // D.
    ORVANTA_CMN::ConfigParameterMap map;
    ORVANTA_CMN::AddDouble(map, 1.5, 1, L"D", L"", L"Double", L"Test", L"", L"%.2f", ORVANTA_CMN::UserAccessLevel0, {},
                           ORVANTA_CMN::UITypeText);
    ORVANTA_CMN::AddWString(map, L"abc", 2, L"W", L"", L"Text", L"Test", L"", 10, L"", ORVANTA_CMN::UserAccessLevel0);
    ORVANTA_CMN::AddBool(map, true, 3, L"B", L"", L"Bool", L"Test", L"", ORVANTA_CMN::UserAccessLevel0);
    KV_COMMON::AddPreheatType(map, KV_COMMON::SerializePreheat, 4, L"P", L"", L"Preheat", L"Test", L"",
                              ORVANTA_CMN::UserAccessLevel0, {});
    ORVANTA_CMN::AddINT16(map, -3, 5, L"I", L"", L"Int16", L"Test", L"", L"%d", ORVANTA_CMN::UserAccessLevel0, {},
                          ORVANTA_CMN::UITypeText);
    for (const wchar_t* key : {L"Double", L"Text", L"Bool", L"Preheat"}) {
        const auto source = map[key];
        const auto copy = TLX60::CopyConfigParameter(source);
        ASSERT_TRUE(copy);
        EXPECT_NE(copy, source);
        // typeid reports the dynamic type only for an expression of the polymorphic class itself,
        // so the pointers are dereferenced into references first.
        const ORVANTA_CMN::IConfigParameter& copied = *copy;
        const ORVANTA_CMN::IConfigParameter& original = *source;
        // The copy must be a separate object of exactly the same class, with the same text value
        // and key.
        EXPECT_EQ(typeid(copied), typeid(original));
        EXPECT_EQ(copy->toString(L""), source->toString(L""));
        EXPECT_EQ(copy->itemDescription().key, key);
    }
    // Not in the list, and a class derived from a listed one.
    EXPECT_FALSE(TLX60::CopyConfigParameter(map[L"Int16"]));
    const KV_COMMON::KVDropCriteria criteria;
    // The class must match exactly. A derived item is refused with null, since copying it as its
    // base would lose what the derived class adds.
    EXPECT_FALSE(TLX60::CopyConfigParameter(criteria.getConfigParameter(L"Use Either", 0)));
    EXPECT_FALSE(TLX60::CopyConfigParameter(nullptr));
}

} // namespace
