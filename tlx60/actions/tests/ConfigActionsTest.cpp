/*
 * Checks, with GoogleTest, the actions that send configuration to the instrument: which commands a
 * run puts out, in what order, with what values, and how it ends. A test prepares a controlled
 * instrument with parameter values and scripted answers, creates an action on it, may edit
 * parameters through the action's configurable interface, and then runs it. The outcome is read
 * from the action's status and messages and from two records of the instrument: the trace holds
 * the command codes in order, the lines hold the full text sent. The two run in parallel, so an
 * index into one finds the same command in the other.
 */
#include "ServiceActionTestSupport.h"

#include "framework/ActionStatus.h"
#include "framework/IConfigurable.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "tlx60/actions/SendDefaultWashParamsAction.h"
#include "tlx60/actions/SendHVXInstrumentParamsAction.h"
#include "tlx60/actions/SendInstrumentParamsAction.h"
#include "tlx60/actions/SendMethodNameAction.h"
#include "tlx60/actions/SendMethodParamsAction.h"
#include "tlx60/actions/SendPreheatParamsAction.h"
#include "tlx60/actions/SendTubeParamsAction.h"
#include "tlx60/actions/SetSensorTripPointsAction.h"
#include "tlx60/actions/TemperatureConfigurationAction.h"
#include "tlx60/actions/TubeTypeFactory.h"
#include "tlx60/driver/SendDefaultWashParams.h"
#include "tlx60/driver/SendMethodName.h"
#include "tlx60/driver/SendPreheatParams.h"
#include "tlx60/driver/SetBathTemp.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXExceptionLogger.h"

#include <gtest/gtest.h>

#include <list>
#include <string>
#include <vector>

namespace {

using namespace serviceactiontest;
using Traces = std::vector<std::wstring>;
using Parameters = std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>;

// The parameter source, the action and the bare command are looked up with this one key, so an
// edit and the expected line refer to the same setting.
const std::wstring kWashKey = L"B1 Solvent A Washes";

// The cast gives an empty pointer for an action that does not implement IConfigurable. Callers
// here dereference the result at once, so use it with configurable actions.
std::shared_ptr<ORVANTA_CMN::IConfigurable>
configurable(const std::shared_ptr<ORVANTA_CMN::IAction>& action) {
    return std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(action);
}

// Yields null when the action has no parameter under the key, which the trip point test relies on.
// Tests that go on to call setValue therefore need the key to exist.
std::shared_ptr<ORVANTA_CMN::IConfigParameter>
parameterOf(const std::shared_ptr<ORVANTA_CMN::IAction>& action, const std::wstring& key) {
    return configurable(action)->getConfigParameter(key, 0);
}

// The line a command of the protocol sends for bath 0 with the parameter set as given.
template <class Command>
std::wstring lineFor(std::shared_ptr<Command> command, const std::wstring& key, const std::wstring& value) {
    // The command passed in is itself changed, and one value is set per call. A command with
    // several parameters needs the others set beforehand, as the method name test does with the
    // description.
    command->getConfigParameter(key, 0)->setValue(value, false);
    command->applyContext(L"0");
    return command->commandText();
}

// The base fixture scripts the replies to read backs in its constructor. That runs before the
// constructors of derived fixtures, which then add their own parameter sources.
class ConfigActionTest : public ::testing::Test {
protected:
    ConfigActionTest() { answerQueries(m_instrument); }

    // Static and given the instrument as an argument, because the tube and trip point tests build
    // further instruments that need the same replies.
    static void answerQueries(ControlledInstrument& instrument) {
        // The reply text is Q followed by the code, so PW gets QPW, the same form in which read
        // backs appear in the expected traces.
        for (const wchar_t* code : {L"BI", L"PI", L"BT", L"PU", L"PW", L"PM", L"MN", L"CI"})
            instrument.link().queryReply(code, std::wstring(L"Q") + code);
    }

    // The log must stay declared ahead of the instrument, which takes it in its initializer.
    // Members are built in declaration order and destroyed in reverse, so the log also outlives
    // the instrument.
    EventLog m_log;
    ControlledInstrument m_instrument{m_log};
};

// ---- The pattern, on the default wash parameters ----

class DefaultWashTest : public ConfigActionTest {
protected:
    DefaultWashTest() {
        // The source is a function, not a stored value: each call builds the parameter again with
        // 5, so an edit made through an action does not alter what the source gives next.
        m_instrument.setParameterSource(
            L"DefaultWash", 0, [] { return Parameters{uint8Parameter(kWashKey, 5, L"DefaultWash")}; });
    }

    // Lets the command itself encode the expected line. Comparing with it proves which value the
    // action sent, not that the encoding is right.
    std::wstring washLine(const std::wstring& washes) {
        return lineFor(
            TLX60::SendDefaultWashParams::create(m_instrument, TLX60::TubeTypeFactory::getFactory(), nullptr),
            kWashKey, washes);
    }
};

TEST_F(DefaultWashTest, AnEditedValueGoesOutAndTheBlockIsReadBack) {
    const auto action = TLX60::SendDefaultWashParamsAction::create(m_instrument, 0);
    EXPECT_EQ(ORVANTA_CMN::ActionDescription::kConfigurationType, action->description().actionType);
    parameterOf(action, kWashKey)->setValue(L"9", false);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ((Traces{L"PW", L"QPW"}), m_instrument.trace());
    EXPECT_EQ(washLine(L"9"), m_instrument.lines().at(0));
    // Guards the check above: if 5 and 9 gave the same line, a run that ignored the edit would
    // pass as well.
    EXPECT_NE(washLine(L"5"), washLine(L"9"));

    // A later run sends what was edited since.
    parameterOf(action, kWashKey)->setValue(L"11", false);
    action->run(nullptr, L"0");
    EXPECT_EQ((Traces{L"PW", L"QPW", L"PW", L"QPW"}), m_instrument.trace());
    // Index 2 is the second PW, since the first run left PW and its read back at 0 and 1.
    EXPECT_EQ(washLine(L"11"), m_instrument.lines().at(2));
}

// After the refresh the line carries the source's 5 and not the edited 9, so the run takes its
// value from the reloaded parameters.
TEST_F(DefaultWashTest, RefreshDiscardsAnEdit) {
    const auto action = TLX60::SendDefaultWashParamsAction::create(m_instrument, 0);
    parameterOf(action, kWashKey)->setValue(L"9", false);
    action->refresh();

    action->run(nullptr, L"0");

    EXPECT_EQ(washLine(L"5"), m_instrument.lines().at(0));
}

TEST_F(DefaultWashTest, ATimeOutOnTheBlockSkipsTheReadBack) {
    Answer silence;
    silence.kind = Answer::Kind::Silence;
    // The silence is scripted for PW alone, so a read back would still have found its reply. Its
    // absence from the trace thus comes from the action stopping after the time-out. PW itself is
    // in the trace because it was sent, though not answered.
    m_instrument.link().once(L"PW", silence);
    const auto action = TLX60::SendDefaultWashParamsAction::create(m_instrument, 0);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(218), errorMessage(*action));
    EXPECT_EQ("TLX60::SendDefaultWashParamsAction - timedout while waiting for response to 'PW' command.",
              errorLog(*action));
    EXPECT_EQ(Traces{L"PW"}, m_instrument.trace());
}

TEST_F(ConfigActionTest, AnUnfilteredListingLeavesOutMiscellaneous) {
    m_instrument.setParameterSource(L"DefaultWash", 0, [] {
        return Parameters{uint8Parameter(kWashKey, 5, L"DefaultWash", ORVANTA_CMN::UserAccessLevel0, 1),
                          uint8Parameter(L"Hidden", 1, L"Miscellaneous", ORVANTA_CMN::UserAccessLevel0, 2)};
    });
    const auto action = TLX60::SendDefaultWashParamsAction::create(m_instrument, 0);
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    // Both parameters have level 0 and the listing asks with level 3, so access rights cannot be
    // why one is left out. The empty classification means no filter, and it is then that
    // Miscellaneous is dropped; the parameter can still be fetched by its key.
    configurable(action)->configParameters(listed, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    std::vector<std::wstring> classifications;
    configurable(action)->classifications(classifications);

    ASSERT_EQ(1u, listed.size());
    EXPECT_EQ(kWashKey, listed[0].key);
    EXPECT_EQ(std::vector<std::wstring>{L"DefaultWash"}, classifications);
    EXPECT_NE(nullptr, parameterOf(action, L"Hidden"));
}

// ---- Temperature settings ----

TEST_F(ConfigActionTest, TemperatureSettingsAreSentThenTheirTablesAreReadBack) {
    // The source is registered for bath 1, the bath the action is created with, unlike most tests
    // here, which use bath 0.
    m_instrument.setParameterSource(L"Temperature", 1, [] {
        return Parameters{doubleParameter(L"Target Temperature", 40.0, L"Temperature")};
    });
    const auto action = TLX60::TemperatureConfigurationAction::create(m_instrument, 1);
    parameterOf(action, L"Target Temperature")->setValue(L"100.00", false);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ((Traces{L"BT", L"QBT", L"QPU"}), m_instrument.trace());
    // The bath number 1 is given to create on both sides, and both also get the context 0, in run
    // and inside lineFor. The two lines can therefore differ only if the action sends something
    // other than the edited 100.00.
    EXPECT_EQ(lineFor(TLX60::SetBathTemp::create(m_instrument, 1, nullptr), L"Target Temperature", L"100.00"),
              m_instrument.lines().at(0));
}

// ---- The instrument's identity ----

class InstrumentParametersTest : public ConfigActionTest {
protected:
    InstrumentParametersTest() {
        // These values are registered under 0xFF, where the bath parameters have a bath number,
        // and the action is created without a bath.
        m_instrument.setParameterSource(L"Instrument", 0xFF, [] {
            return Parameters{
                addressParameter(L"Instrument Address", ORVANTA_CMN::InstrumentAddress0, L"Instrument"),
                wstringParameter(L"Instrument ID", L"Lab 7", L"Instrument"),
                wstringParameter(L"Ethernet Port Name", L"host", L"Instrument")};
        });
    }
};

// The first run leaves the address as the source gave it, so SA is not sent. In the second, SA
// follows even the QPI read back, so everything before it still goes out under the address in
// force.
TEST_F(InstrumentParametersTest, TheAddressGoesLastAndOnlyWhenChanged) {
    const auto action = TLX60::SendInstrumentParamsAction::create(m_instrument);

    action->run(nullptr, L"");
    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ((Traces{L"ID", L"PN", L"QPI"}), m_instrument.trace());
    EXPECT_TRUE(m_instrument.addressChanges().empty());

    parameterOf(action, L"Instrument Address")->setValue(L"3", false);
    action->run(nullptr, L"");
    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ((Traces{L"ID", L"PN", L"QPI", L"ID", L"PN", L"QPI", L"SA"}), m_instrument.trace());
    // The line still begins with /0, the old address, while its data is the new one: 33 is the
    // hexadecimal code of the character 3.
    EXPECT_EQ(L"/0CSA33\r", m_instrument.lines().back());
    EXPECT_EQ(std::vector<std::wstring>{L"3"}, m_instrument.addressChanges());
}

// SA is answered with the code ID, so the reply does not match the command. The run must end in
// error and the driver must not record a new address, or it would go on talking to an address the
// instrument has not confirmed.
TEST_F(InstrumentParametersTest, ARefusedAddressChangeLeavesTheAddressAsItWas) {
    Answer wrong;
    wrong.kind = Answer::Kind::WrongCode;
    wrong.text = L"ID";
    m_instrument.link().once(L"SA", wrong);
    const auto action = TLX60::SendInstrumentParamsAction::create(m_instrument);
    parameterOf(action, L"Instrument Address")->setValue(L"3", false);

    action->run(nullptr, L"");

    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(237), errorMessage(*action));
    EXPECT_TRUE(m_instrument.addressChanges().empty());
}

TEST_F(ConfigActionTest, OnlyAServiceUserMayChangeTheSerialNumber) {
    m_instrument.setParameterSource(L"HVXInstrument", 0xFF, [] {
        return Parameters{wstringParameter(L"Instrument SN", L"SN1234", L"HVXInstrument")};
    });
    const auto action = TLX60::SendHVXInstrumentParamsAction::create(m_instrument);
    parameterOf(action, L"Instrument SN")->setValue(L"SN9", false);
    {
        // The action was created outside both scopes and the same object is run in each, so the
        // level that counts is the one in force during the run. The refusal comes before anything
        // is sent.
        SecurityLevelScope manager(ORVANTA_CMN::SecurityLevelManager);
        action->run(nullptr, L"");
    }
    EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
    EXPECT_EQ(TLX60::LoadTLX60String(274), errorMessage(*action));
    EXPECT_TRUE(m_instrument.lines().empty());

    {
        SecurityLevelScope service(ORVANTA_CMN::SecurityLevelService);
        // The edit to SN9 is not repeated: it survives the refused run and is sent by this one.
        action->run(nullptr, L"");
    }
    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ(Traces{L"SN"}, m_instrument.trace());
    // The text goes out as four hexadecimal digits per character, high byte first: S is 0053, N is
    // 004E and 9 is 0039.
    EXPECT_NE(std::wstring::npos, m_instrument.lines().at(0).find(L"0053004E0039"));
}

// ---- Method name and method parameters ----

TEST_F(ConfigActionTest, AMethodNameIsShownFromTheInstrumentAndSentEdited) {
    m_instrument.setMethodUserInfo(0, 3, {L"Old", L"Old description"});
    const auto action = TLX60::SendMethodNameAction::create(3, m_instrument, 0);
    EXPECT_EQ(L"Old", parameterOf(action, L"Method Name")->toString(L""));
    EXPECT_EQ(L"Old description", parameterOf(action, L"Method Description")->toString(L""));
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    // Level 0 is the lowest used here, so both entries are open to an ordinary user, and they come
    // in a fixed order, name before description.
    configurable(action)->configParameters(listed, L"Test", ORVANTA_CMN::UserAccessLevel0, 0);
    ASSERT_EQ(2u, listed.size());
    EXPECT_EQ(L"Method Name", listed[0].key);
    EXPECT_EQ(L"Method Description", listed[1].key);

    parameterOf(action, L"Method Name")->setValue(L"Fresh", false);
    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ((Traces{L"MN", L"QMN"}), m_instrument.trace());
    const std::wstring line = m_instrument.lines().at(0);
    EXPECT_EQ(0u, line.find(L"/0CMN000300"));
    // Name and description travel in one line. The expected command starts without the
    // instrument's texts, so the unedited description has to be set by hand, otherwise the lines
    // would differ.
    auto expected = TLX60::SendMethodName::create(m_instrument, 3, nullptr);
    expected->getConfigParameter(L"Method Description", 0)->setValue(L"Old description", false);
    EXPECT_EQ(lineFor(expected, L"Method Name", L"Fresh"), line);
}

// A text the instrument would drop is refused with a message, and nothing of the run is sent; at
// its limit it goes out.
TEST_F(InstrumentParametersTest, OverLongTextsAreRefusedBeforeAnythingIsSent) {
    // Pairs of lengths around a limit: 30 passes and 31 is refused for the name, 256 and 257 for
    // the description. For the instrument ID the limit is 12, while the refused length is 256, one
    // more than a single byte can hold.
    const struct {
        const char* name;
        bool methodName;
        const wchar_t* key;
        std::size_t length;
        bool refused;
    } cases[] = {
        {"method name at its limit", true, L"Method Name", 30, false},
        {"method name over", true, L"Method Name", 31, true},
        {"description at its limit", true, L"Method Description", 256, false},
        {"description over", true, L"Method Description", 257, true},
        {"instrument ID at its limit", false, L"Instrument ID", 12, false},
        {"instrument ID over the reply's length byte", false, L"Instrument ID", 256, true},
    };
    m_instrument.setMethodUserInfo(0, 3, {L"Old", L"Old description"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The instrument is shared by the cases and its lines add up, so a refusal is shown by an
        // unchanged count and not by an empty list.
        const std::size_t sentBefore = m_instrument.lines().size();
        const auto action = c.methodName ? TLX60::SendMethodNameAction::create(3, m_instrument, 0)
                                         : TLX60::SendInstrumentParamsAction::create(m_instrument);
        parameterOf(action, c.key)->setValue(std::wstring(c.length, L'x'), false);
        action->run(nullptr, L"0");

        if (!c.refused) {
            EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
            continue;
        }
        EXPECT_EQ(ORVANTA_CMN::ActionEndedWithError, action->status());
        // The message has to name the limit. The refused method texts are one character too long,
        // so the limit is length - 1, giving 30 or 256; the instrument ID's is 12 whatever the
        // length tried.
        EXPECT_NE(std::wstring::npos, errorMessage(*action).find(std::to_wstring(c.methodName ? c.length - 1 : 12)));
        EXPECT_EQ(sentBefore, m_instrument.lines().size());
    }
}

TEST_F(ConfigActionTest, MethodParametersAreEditableFromLevelTwoAndSentUnderTheMethodsNumber) {
    // The source is registered under the name with a trailing \v, while the action is created with
    // the bare name. Dropping the character here would change the key the parameters are
    // registered under.
    m_instrument.setParameterSource(L"No Such Method\v", 0, [] {
        return Parameters{
            uint8Parameter(L"Sample Draw Delay", 1, L"Restricted", ORVANTA_CMN::UserAccessLevel0, 1),
            uint8Parameter(L"Tube Empty Time", 2, L"Restricted", ORVANTA_CMN::UserAccessLevel3, 2)};
    });
    const auto action = TLX60::SendMethodParamsAction::create(L"No Such Method", m_instrument, 0);

    // The action raises level 0 to level 2 but leaves level 3 alone: 2 is a lower bound and does
    // not replace stricter levels.
    EXPECT_EQ(ORVANTA_CMN::UserAccessLevel2, parameterOf(action, L"Sample Draw Delay")->userAccessLevel());
    EXPECT_EQ(ORVANTA_CMN::UserAccessLevel3, parameterOf(action, L"Tube Empty Time")->userAccessLevel());

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ((Traces{L"MP", L"QPM"}), m_instrument.trace());
    EXPECT_EQ(0u, m_instrument.lines().at(0).find(L"/0CMP000000"));
}

TEST_F(ConfigActionTest, TestTemperaturesAreOfferedOnlyUnderHostControl) {
    m_instrument.setTemperatures({40.0, 100.0});
    const auto action = TLX60::SendMethodParamsAction::create(L"Base Oils", m_instrument, 0);
    const auto provider = std::dynamic_pointer_cast<ORVANTA_CMN::IMultiTemperatureInfoProvider>(action);
    ASSERT_NE(nullptr, provider);
    EXPECT_EQ(L"Test Temps", provider->multiTempClassification());
    EXPECT_EQ(L"Test Temp", provider->multiTempDesignator());

    // The list starts with one entry to show that the provider appends: 25 stays in front of 40
    // and 100. Without remote control the list is left untouched and the unit returned is Celsius
    // instead of Fahrenheit.
    std::list<double> temperatures{25.0};
    EXPECT_EQ(ORVANTA_CMN::TemperatureFahrenheit, provider->getAvailableTemperatures(temperatures, 0));
    EXPECT_EQ((std::list<double>{25.0, 40.0, 100.0}), temperatures);

    m_instrument.setRemote(false);
    std::list<double> local{25.0};
    EXPECT_EQ(ORVANTA_CMN::TemperatureCelsius, provider->getAvailableTemperatures(local, 0));
    EXPECT_EQ(std::list<double>{25.0}, local);
}

// ---- Preheat parameters ----

TEST_F(ConfigActionTest, PreheatParametersAreTheCommandsOwn) {
    // No parameter source is set up here. The action still offers Min Preheat Time, and its line
    // equals that of a fresh command with the same single edit, so the other values are the
    // command's defaults.
    const auto action = TLX60::SendPreheatParamsAction::create(m_instrument, 0);
    EXPECT_EQ(1, action->description().actionType);
    EXPECT_FALSE(action->rerunAfterSignalPause());
    parameterOf(action, L"Min Preheat Time")->setValue(L"120", false);

    action->run(nullptr, L"0");

    EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
    EXPECT_EQ(lineFor(TLX60::SendPreheatParams::create(m_instrument, nullptr), L"Min Preheat Time", L"120"),
              m_instrument.lines().at(0));
}

// ---- The tube ----

class TubeParametersTest : public ConfigActionTest {
protected:
    // Must be called before setTube and acceptOnReadBack, which dereference the instrument made
    // here. Each call replaces the instrument, giving an empty trace and a tube of type 1 with
    // serial number T100. An action on the previous instrument must be gone by then.
    void useFirmware(double firmware) {
        m_tubeInstrument = std::make_unique<ControlledInstrument>(m_log, firmware);
        answerQueries(*m_tubeInstrument);
        setTube(L"1", L"T100");
    }

    // The tube the driver holds for bath 0.
    void setTube(const std::wstring& type, const std::wstring& serialNumber) {
        m_tubeInstrument->setParameter(
            0, uint16Parameter(L"Tube Type", std::uint16_t(std::stoi(type)), L"Tube"));
        m_tubeInstrument->setParameter(0, wstringParameter(L"Tube SN", serialNumber, L"Tube"));
    }

    // The instrument accepts a new tube when it is read back.
    void acceptOnReadBack(const std::wstring& type, const std::wstring& serialNumber) {
        // The tube changes when the QPU line is sent, after PU but before the action can compare,
        // so the action sees the old tube first and the new one afterwards. Type and serial number
        // are captured by value, because the callback runs after this method has returned.
        m_tubeInstrument->link().onCommand([=, this](const std::wstring& line) {
            if (line.find(L"QPU") != std::wstring::npos)
                setTube(type, serialNumber);
        });
    }

    std::unique_ptr<ControlledInstrument> m_tubeInstrument;
};

TEST_F(TubeParametersTest, WhatDependsOnTheTubeFollowsOnlyWhenItChanged) {
    struct Case {
        const char* name;
        double firmware;
        std::wstring type;
        std::wstring serialNumber;
        Traces expected;
    };
    // The starting tube is type 1, T100. A new type adds PW, its read back and SM; a new serial
    // number adds the QCI and QPM read backs, but at firmware 1.16 and not at 1.15. With both
    // changed, the type's commands come before the serial number's.
    const Case cases[] = {
        {"constants only", 1.16, L"1", L"T100", {L"PU", L"QPU"}},
        {"tube type", 1.16, L"3", L"T100", {L"PU", L"QPU", L"PW", L"QPW", L"SM"}},
        {"serial number", 1.16, L"1", L"T200", {L"PU", L"QPU", L"QCI", L"QPM"}},
        {"serial number, older firmware", 1.15, L"1", L"T200", {L"PU", L"QPU"}},
        {"both", 1.16, L"3", L"T200", {L"PU", L"QPU", L"PW", L"QPW", L"SM", L"QCI", L"QPM"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFirmware(c.firmware);
        acceptOnReadBack(c.type, c.serialNumber);
        const auto action = TLX60::SendTubeParamsAction::create(*m_tubeInstrument, false, 0);

        action->run(nullptr, L"0");

        EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
        EXPECT_EQ(c.expected, m_tubeInstrument->trace());
    }
}

// The callback stays installed and sets type 3 again in the second run. The tube is then the same
// before and after the read back, which shows that the comparison starts from the tube held at the
// beginning of that run and not from the one at creation.
TEST_F(TubeParametersTest, ANewTubeTypeSendsAFreshCopyOfTheDefaultMethodAndASecondRunComparesAfresh) {
    useFirmware(1.16);
    acceptOnReadBack(L"3", L"T100");
    const auto action = TLX60::SendTubeParamsAction::create(*m_tubeInstrument, false, 0);

    action->run(nullptr, L"0");
    // One copy when the commands are made, a fresh one once the new tube type is known.
    EXPECT_EQ(2, m_tubeInstrument->methodCopies());

    // The driver now holds type 3: a second run with nothing new sends the tube alone.
    action->run(nullptr, L"0");
    EXPECT_EQ((Traces{L"PU", L"QPU", L"PW", L"QPW", L"SM", L"PU", L"QPU"}), m_tubeInstrument->trace());
}

// ---- Sensor trip points ----

using TripPointsTest = ConfigActionTest;

TEST_F(TripPointsTest, TheProcedureRunsInItsFixedOrder) {
    struct Case {
        double firmware;
        Traces expected;
    };
    // Firmware 1.16 differs from 1.15 by one step: QCI is read between the second ST and SW.
    const Case cases[] = {
        {1.15, {L"ST", L"SP", L"TS", L"ST", L"SW"}},
        {1.16, {L"ST", L"SP", L"TS", L"ST", L"QCI", L"SW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        ControlledInstrument instrument(m_log, c.firmware);
        answerQueries(instrument);
        const auto action = TLX60::SetSensorTripPointsAction::create(instrument, 0);
        std::vector<ORVANTA_CMN::ItemDescription> listed;
        configurable(action)->configParameters(listed, L"", ORVANTA_CMN::UserAccessLevel3, 0);
        // The listing is empty even at level 3 and the key lookup gives null, so the procedure
        // offers the user nothing to edit under these requests.
        EXPECT_TRUE(listed.empty());
        EXPECT_EQ(nullptr, parameterOf(action, L"Target Bulb"));

        action->run(nullptr, L"0");

        EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
        EXPECT_EQ(c.expected, instrument.trace());
    }
}

TEST_F(TripPointsTest, TheValuesFollowTheBathAndItsTube) {
    struct Case {
        const char* name;
        double target;
        KV_COMMON::TubeSensorType type;
        std::uint8_t sensors;
        bool simulated;
        // "ST" lines: the delta (signed, low byte first) and whether the points are kept.
        std::wstring initial;
        std::wstring covered;
        // The "SP" line: sensors, bulb, determination, pull time, default parameters.
        std::wstring pull;
    };
    // Read the delta by swapping its bytes: 06FF is FF06, or -250, and DAFD is FDDA, or -550, used
    // for the cool 2K thermal tube. The covered delta is 5000, or 80, for both thermal cases and
    // 2800, or 40, for the optical one. In SP the byte after the sensor count is one less than it:
    // 0403, 0201, 0302. The simulated case alone has a pull time, D007, which is 07D0 or 2000.
    const Case cases[] = {
        {"hot bath", 40.0, KV_COMMON::TubeSensor2KThermal, 4, false, L"/0CST0006FF00\r", L"/0CST00500001\r",
         L"/0CSP00FF0403FFFF000001\r"},
        {"cool 2K thermal", 25.0, KV_COMMON::TubeSensor2KThermal, 2, false, L"/0CST00DAFD00\r",
         L"/0CST00500001\r", L"/0CSP00FF0201FFFF000001\r"},
        {"cool optical, simulated", 25.0, KV_COMMON::TubeSensorOptical, 3, true, L"/0CST0006FF00\r",
         L"/0CST00280001\r", L"/0CSP00FF0302FFFFD00701\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControlledInstrument instrument(m_log);
        answerQueries(instrument);
        StatusSpec spec;
        spec.targetTemperature = {c.target, c.target};
        instrument.setStatus(makeStatus(spec));
        instrument.setSensors(0, c.type, c.sensors);
        instrument.setSimulated(c.simulated);
        const auto action = TLX60::SetSensorTripPointsAction::create(instrument, 0);

        action->run(nullptr, L"0");

        EXPECT_EQ(ORVANTA_CMN::ActionCompleted, action->status()) << errorLog(*action);
        const auto lines = instrument.lines();
        ASSERT_EQ(6u, lines.size());
        EXPECT_EQ(c.initial, lines[0]);
        EXPECT_EQ(c.pull, lines[1]);
        EXPECT_EQ(L"/0CTS00FFFF01\r", lines[2]);
        EXPECT_EQ(c.covered, lines[3]);
        // The wash with its default solvents (A, B, C) and the default parameters.
        EXPECT_EQ(L"/0CSW00E8\r", lines[5]);
    }
}

} // namespace
