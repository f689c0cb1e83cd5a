/*
 * Checks how command arguments are decoded, how commands act on the store and the instrument, and
 * when procedures may start. The fixture's run() splits a line into its two-letter key and its
 * argument and gives both to executeCommand(), whose code and level come straight back to the test
 * instead of through a status reply. Effects are then read from a model on the same store key,
 * from what the rig's instrument recorded, or from the controllers of the two baths and the
 * instrument. Started procedures advance when stepControllers() or the rig's own run() is called.
 */
#include "tlx60/emulator/ArgumentFields.h"
#include "tlx60/emulator/CommandInterpreter.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/ModelRecords.h"

#include "utilities/IRegistry.h"

#include "EmulatorRig.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace emulator_test;
using E_TLX60::CommandResult;
using E_TLX62::Model;
using E_TLX62::ModelValueId;

const CommandResult kAccepted{0, 0};
// Results are compared with code and level together, so {0x8000, 0} is a different answer from
// this one.
const CommandResult kInvalid{0x8000, 1};

std::string zeros(std::size_t characters) {
    return std::string(characters, '0');
}

// ---- field decoding

TEST(ArgumentFieldsTest, DecodesDigitPairsWordsAndLongsAndNeverReadsPastTheEnd) {
    EXPECT_EQ(E_TLX62::ArgumentFields::decodeByte('0', '0'), 0x00);
    EXPECT_EQ(E_TLX62::ArgumentFields::decodeByte('F', 'F'), 0xFF);
    // A character that is not an upper-case hexadecimal digit counts as F and raises no error: G1
    // gives 0xF1, and a0 gives 0xF0.
    EXPECT_EQ(E_TLX62::ArgumentFields::decodeByte('G', '1'), 0xF1);
    EXPECT_EQ(E_TLX62::ArgumentFields::decodeByte('1', 'G'), 0xFF);
    EXPECT_EQ(E_TLX62::ArgumentFields::decodeByte('a', '0'), 0xF0);

    // Offsets count characters, two to a byte, and numbers have the low byte first: E803 at 2 is
    // 0x03E8 = 1000, and 40420F00 at 6 is 0x000F4240 = 1000000.
    const E_TLX62::ArgumentFields fields("01E80340420F00");
    EXPECT_EQ(fields.byte(0), 0x01);
    EXPECT_EQ(fields.word(2), 1000);
    EXPECT_EQ(fields.longWord(6), 1000000u);
    EXPECT_THROW(fields.word(12), std::out_of_range);
    EXPECT_THROW(fields.byte(13), std::out_of_range);
    // With the largest offset, adding the field's two characters wraps round to 1, so a bounds
    // check made by that addition would let it pass.
    EXPECT_THROW(fields.byte(std::size_t(-1)), std::out_of_range);
    EXPECT_THROW(fields.block<8>(0), std::out_of_range);
    EXPECT_THROW(E_TLX62::ArgumentFields("ABC").bytesFrom(0), std::out_of_range);
}

// ---- the command table

class InterpreterTest : public ::testing::Test {
protected:
    // The line has no leading "C" and needs at least its two code letters; with just those the
    // argument is empty.
    CommandResult run(const std::string& line) {
        return E_TLX62::executeCommand(m_commands, E_TLX62::commandKey(line[0], line[1]), line.substr(2));
    }
    Model model() { return Model(m_rig.key); }
    bool idle() {
        return !m_rig.context.instrumentController().busy() && !m_rig.context.leftBathController().busy() &&
               !m_rig.context.rightBathController().busy();
    }
    // fallback is both the value returned and the place getValue() writes to, so a T{} result may
    // also mean that nothing was read. Instrument-wide values are read with bath 2.
    template <class T> T stored(std::int32_t bath, ModelValueId id, T fallback = T{}) {
        Model store(m_rig.key);
        store.selectBath(bath);
        store.getValue(Model::valueName(id), fallback);
        return fallback;
    }

    Rig m_rig;
    E_TLX62::CommandContext m_commands{m_rig.key, &m_rig.context};
};

struct CommandCase {
    const char* valid; // a well-formed line for bath 0 (code and argument)
    bool exactLength;
    bool bathField;
    bool textArgument; // an empty argument is a valid (empty) text
};

std::vector<CommandCase> everyCommand() {
    static const std::string method = zeros(560);
    // Static because the cases keep c_str() pointers into these strings; a local vector would
    // leave them dangling on return.
    static const std::vector<std::string> lines = {
        "AB00", "AT00E803", "BT00" + zeros(40), "CO00", "EB000101", "HM00", "ID" + hexOfText(L"X"),
        "MN000100" + hexOfText(L"N"), "MP000100" + method, "PA0001", "PH00", "PM000102", "PN" + hexOfText(L"p"),
        "PP00" + zeros(20), "PU00" + zeros(120) + "01", "PW00" + zeros(52), "RB00", "SA41", "SD00" + zeros(10),
        "SM00" + method, "SN41", "SO0100", "SP00" + zeros(16), "ST00" + zeros(6), "SW0008", "TO00" + zeros(8),
        "TS00" + zeros(6), "TT00" + zeros(4), "VS00" + zeros(4), "VT00", "WP00"};
    const auto kind = [](const std::string& line) {
        const std::string code = line.substr(0, 2);
        const bool atLeast = code == "AB" || code == "BT" || code == "SA" || code == "SO";
        const bool text = code == "ID" || code == "PN" || code == "SN" || code == "MN";
        const bool noBath = code == "ID" || code == "PN" || code == "SA" || code == "SN" || code == "SO";
        // MN takes text but needs a bath and a number before it, so an empty argument is not valid
        // for it.
        return CommandCase{line.c_str(), !atLeast && !text, !noBath, code == "ID" || code == "PN" || code == "SN"};
    };
    std::vector<CommandCase> cases;
    for (const std::string& line : lines)
        cases.push_back(kind(line));
    return cases;
}

TEST_F(InterpreterTest, EveryCommandChecksItsArgumentAndBathBeforeDoingAnything) {
    const std::vector<CommandCase> cases = everyCommand();
    ASSERT_EQ(cases.size(), 31u);
    for (const CommandCase& command : cases) {
        const std::string valid = command.valid;
        SCOPED_TRACE(valid.substr(0, 2));
        // One character short: a field would end outside the argument, or a byte would be split.
        EXPECT_EQ(run(valid.substr(0, valid.size() - 1)), kInvalid);
        if (!command.textArgument) {
            EXPECT_EQ(run(valid.substr(0, 2)), kInvalid);
        }
        if (command.exactLength) {
            // Two digits make a whole byte, so nothing but the length is wrong.
            EXPECT_EQ(run(valid + "00"), kInvalid);
        }
        if (command.bathField) {
            std::string otherBath = valid;
            // For AB, 02 means the whole instrument, so 03 is the first value it refuses; for the
            // others it is 02.
            otherBath.replace(2, 2, valid.substr(0, 2) == "AB" ? "03" : "02");
            EXPECT_EQ(run(otherBath), kInvalid);
            otherBath.replace(2, 2, "FF");
            EXPECT_EQ(run(otherBath), kInvalid);
        }
    }
    EXPECT_EQ(run("XX00"), kInvalid);
    EXPECT_EQ(run("ab00"), kInvalid);
    EXPECT_TRUE(idle());
    // A refusal is returned to the caller; executeCommand() does not queue it.
    EXPECT_TRUE(m_rig.queue.empty());
    EXPECT_TRUE(m_rig.instrument.stopped.empty());
}

TEST_F(InterpreterTest, ModelCommandsWriteTheStore) {
    // The low byte comes first: 34 12 is stored as 0x1234.
    EXPECT_EQ(run("SO3412"), kAccepted);
    EXPECT_EQ(stored<std::uint16_t>(2, ModelValueId::Options), 0x1234);
    EXPECT_EQ(run("SN414243"), kAccepted);
    EXPECT_EQ(stored<std::string>(2, ModelValueId::SerialNumber), "ABC");
    EXPECT_EQ(run("ID" + hexOfText(L"Lab \u00e9 1")), kAccepted);
    EXPECT_EQ(stored<std::wstring>(2, ModelValueId::InstrumentID), L"Lab \u00e9 1");
    EXPECT_EQ(run("PN" + hexOfText(L"10.1.2.3")), kAccepted);
    EXPECT_EQ(stored<std::wstring>(2, ModelValueId::EthernetPortName), L"10.1.2.3");

    // The address character: "A" is address 10, a character that is no address gives 255.
    EXPECT_EQ(run("SA41"), kAccepted);
    EXPECT_EQ(stored<std::uint8_t>(2, ModelValueId::InstrumentAddress), 10);
    EXPECT_EQ(run("SA5A"), kAccepted);
    EXPECT_EQ(stored<std::uint8_t>(2, ModelValueId::InstrumentAddress), 255);
    EXPECT_EQ(run("SA37"), kAccepted);
    EXPECT_EQ(stored<std::uint8_t>(2, ModelValueId::InstrumentAddress), 7);

    E_TLX62::WashParams wash{};
    // The first and last of the 26 bytes are marked, so a block that is shifted or cut does not
    // compare equal.
    wash[0] = 0x11;
    wash[25] = 0x99;
    EXPECT_EQ(run("PW01" + hexOf(wash)), kAccepted);
    EXPECT_EQ(stored<E_TLX62::WashParams>(1, ModelValueId::DefaultWashParams), wash);
    EXPECT_NE(stored<E_TLX62::WashParams>(0, ModelValueId::DefaultWashParams), wash);

    E_TLX62::TestMethodRecord method = Model::defaultTestMethod();
    method.restrictedParams[0] = 0x42;
    EXPECT_EQ(run("MP010300" + hexOf(method)), kAccepted);
    E_TLX62::TestMethodRecord read;
    ASSERT_TRUE(model().getTestMethod(read, 1, 3));
    EXPECT_EQ(read, method);

    // Bath 0, valve states 15.
    EXPECT_EQ(run("VS000F00"), kAccepted);
    EXPECT_EQ(m_rig.instrument.getValveStates(0), 15);
    EXPECT_EQ(m_rig.instrument.getValveStates(1), 0);
}

TEST_F(InterpreterTest, MethodNameSplitsNameAndDescriptionAtTheFirstNul) {
    const auto name = [&](std::int32_t bath, std::uint16_t n) {
        std::vector<std::uint8_t> bytes;
        return model().getUserMethodName(bath, n, bytes) ? HVXCMN::BytesToWString(bytes) : L"<none>";
    };
    const auto description = [&](std::int32_t bath, std::uint16_t n) {
        std::vector<std::uint8_t> bytes;
        return model().getUserMethodDescription(bath, n, bytes) ? HVXCMN::BytesToWString(bytes) : L"<none>";
    };
    // The length is given because of the embedded zeros: 3 + 1 + 8 + 1 + 6 = 19. Only the first
    // zero splits the text, so the description keeps the second and has 15 characters.
    EXPECT_EQ(run("MN000500" + hexOfText(std::wstring(L"Oil\0Base oil\0 at 40", 19))), kAccepted);
    EXPECT_EQ(name(0, 5), L"Oil");
    EXPECT_EQ(description(0, 5), std::wstring(L"Base oil\0 at 40", 15));

    // Without a zero the whole text serves as both name and description.
    EXPECT_EQ(run("MN010600" + hexOfText(L"Fuel")), kAccepted);
    EXPECT_EQ(name(1, 6), L"Fuel");
    EXPECT_EQ(description(1, 6), L"Fuel");

    // An empty name deletes the method; its description does not bring it back.
    EXPECT_EQ(run("MN000500" + hexOfText(std::wstring(L"\0gone", 5))), kAccepted);
    EXPECT_EQ(name(0, 5), L"<none>");
    EXPECT_EQ(description(0, 5), L"<none>");

    // Text that is not UTF-16 (a lone low surrogate).
    EXPECT_EQ(run("MN000700DC00"), kInvalid);
    // Text has its high byte first, unlike the numbers: DC00 is read as the unit 0xDC00, which
    // needs a high surrogate before it.
    EXPECT_EQ(run("IDDC00"), kInvalid);
}

TEST_F(InterpreterTest, PreheatSettingsOfTimedTypesKeepTheirTimeAsMinimum) {
    // Type 1, units 1, maximum 30, minimum 0, temperature 0x0102, last word 0.
    EXPECT_EQ(run("PP0001011E00000002010000"), kAccepted);
    // The record holds the maximum third and the minimum fourth. For type 1 the 30 sent as maximum
    // is kept as the minimum, and the maximum becomes 0.
    EXPECT_EQ(m_rig.instrument.getPreheatSettings(0), (E_TLX62::PreheatSettings{1, 1, 0, 30, 0x0102, 0}));
    EXPECT_EQ(run("PP0103011E00050002010700"), kAccepted);
    EXPECT_EQ(m_rig.instrument.getPreheatSettings(1), (E_TLX62::PreheatSettings{3, 1, 30, 5, 0x0102, 7}));
    // Type 2 has its maximum of 30 replaced by 0 and keeps the minimum of 5, whereas type 3 above
    // kept both as sent.
    EXPECT_EQ(run("PP0002001E00050002010000"), kAccepted);
    EXPECT_EQ(m_rig.instrument.getPreheatSettings(0), (E_TLX62::PreheatSettings{2, 0, 0, 5, 0x0102, 0}));
}

TEST_F(InterpreterTest, TubeSettingsWriteConstantsOrChangeTheTube) {
    E_TLX62::TubeSettings tube;
    ASSERT_TRUE(model().getTubeSettingsWithConstants(tube, 0));
    const E_TLX62::TubeSettings original = tube;
    tube.cBulb[0] = 0.0123f;
    const std::u16string newName = u"T-42";
    std::copy(newName.begin(), newName.end(), tube.tubeName);
    // The rest of the old name must be cleared, or its characters would follow the new one.
    std::fill(tube.tubeName + newName.size(), std::end(tube.tubeName), u'\0');
    tube.sampleCupHeaterDutyCycle = 12;
    tube.tubeHeaterDutyCycle = 34;

    // Constants only: stored for the current tube, nothing else changes.
    E_TLX62::TubeSettings constants = original;
    constants.cBulb[0] = 0.0123f;
    // The final byte 01 asks for constants only, 00 for a change of tube.
    EXPECT_EQ(run("PU00" + hexOf(constants) + "01"), kAccepted);
    E_TLX62::TubeSettings read;
    ASSERT_TRUE(model().getTubeSettingsWithConstants(read, 0));
    EXPECT_EQ(read.cBulb[0], 0.0123f);
    EXPECT_TRUE(m_rig.instrument.dutyCycles.empty());

    // A tube change: the new tube is current and the heaters get its duty cycles.
    EXPECT_EQ(run("PU00" + hexOf(tube) + "00"), kAccepted);
    EXPECT_EQ(stored<std::wstring>(0, ModelValueId::CurrentTubeSN), L"T-42");
    // The first number of each pair tells the heaters of bath 0 apart: 0 gets the sample cup's 12
    // and 10 gets the tube's 34.
    EXPECT_EQ(m_rig.instrument.dutyCycles,
              (std::vector<std::pair<std::int32_t, std::uint16_t>>{{0, 12}, {10, 34}}));
}

TEST_F(InterpreterTest, AnUnreadableStoreAnswersEachCommandsOwnCode) {
    // A block stored with the wrong type: every model built on the store fails.
    {
        const auto registry = HVXCMN::GetRegistry();
        registry->openKey(platform::registry::kLocalMachine,
                          {m_rig.key->root, m_rig.key->instance, L"LeftBath", L"TestMethod1"}, true,
                          platform::registry::kKeyAllAccess);
        // The damage is in one method of the left bath, yet commands that have nothing to do with
        // methods, such as ID, fail on it too.
        registry->setDWORD(L"TestParams", 1);
        registry->closeKey();
    }
    // The lines are well formed, so that the store is the only thing wrong. PU gives one code for
    // both values of its last byte.
    const struct {
        std::string line;
        std::uint16_t code;
    } cases[] = {
        {"BT00" + zeros(40), 0x800A},
        {"MN000100" + hexOfText(L"N"), 0x800B},
        {"MP000100" + zeros(560), 0x800C},
        {"PU00" + zeros(120) + "01", 0x800D},
        {"PU00" + zeros(120) + "00", 0x800D},
        {"PW00" + zeros(52), 0x800E},
        {"SO0100", 0x800F},
        {"SN41", 0x8010},
        {"SA41", 0x8011},
        {"ID" + hexOfText(L"X"), 0x8012},
        {"PN" + hexOfText(L"p"), 0x8013},
    };
    for (const auto& command : cases) {
        SCOPED_TRACE(command.line.substr(0, 2));
        EXPECT_EQ(run(command.line), (CommandResult{command.code, 1}));
    }
    EXPECT_FALSE(g_sink->take().empty());
}

TEST_F(InterpreterTest, AbortStopsOnlyWhatCanBeAborted) {
    E_TLX62::EmulatorContext& context = m_rig.context;
    ASSERT_EQ(E_TLX62::startProcedure(context, kBlocker, 0, {}), kAccepted);
    // The command is accepted although the running procedure cannot be aborted: it goes on, and
    // the instrument is not told to stop.
    EXPECT_EQ(run("AB00"), kAccepted);
    m_rig.context.stepControllers();
    m_rig.context.stepControllers();
    EXPECT_TRUE(context.leftBathController().busy());
    EXPECT_TRUE(m_rig.instrument.stopped.empty());

    ASSERT_EQ(E_TLX62::startProcedure(context, kAbortable, 1, {}), kAccepted);
    EXPECT_EQ(run("AB01"), kAccepted);
    // The instrument is told at once, while the controller is checked for idle after a further
    // step.
    EXPECT_EQ(m_rig.instrument.stopped, std::vector<std::int32_t>{1});
    m_rig.context.stepControllers();
    EXPECT_FALSE(context.rightBathController().busy());

    // The whole instrument: idle, so the instrument is told to stop.
    EXPECT_EQ(run("AB02"), kAccepted);
    EXPECT_EQ(m_rig.instrument.stopped, (std::vector<std::int32_t>{1, 2}));
}

// ---- the starters

const char* const kStartingCommands[] = {"AT00E803", "BT0001000000409C0000140000000000000001000000",
                                         "CO00",     "EB000101",
                                         "HM00",     "PA0001",
                                         "PH00",     "PM000102",
                                         "RB00",     "SD000100020001",
                                         "SP00FF04010100020001",
                                         "ST00E80300",
                                         "SW0008",   "TO00E8030000",
                                         "TS00010001",
                                         "TT00E803", "VT00",
                                         "WP00"};

TEST_F(InterpreterTest, NothingStartsWhileAnInstrumentWideProcedureRuns) {
    E_TLX62::EmulatorContext& context = m_rig.context;
    // The startProcedure() calls in these tests name a bath, so an instrument-wide run is made by
    // creating the state machine and giving it to the instrument's controller directly.
    E_TLX62::StateMachineParams params;
    params.instrument = &m_rig.instrument;
    params.controller = &context.instrumentController();
    params.errorQueue = &m_rig.queue;
    ASSERT_TRUE(context.instrumentController().start(kBlocker.create(params)));
    ASSERT_EQ(std::size(kStartingCommands), 18u);
    for (const char* command : kStartingCommands) {
        for (const char* bath : {"00", "01"}) {
            std::string line = command;
            line.replace(2, 2, bath);
            SCOPED_TRACE(line);
            EXPECT_EQ(run(line), (CommandResult{0x8002, 1}));
        }
    }
    EXPECT_FALSE(context.leftBathController().busy());
    EXPECT_FALSE(context.rightBathController().busy());
}

TEST_F(InterpreterTest, ABusyBathRefusesWhatItDoesNotLetIn) {
    E_TLX62::EmulatorContext& context = m_rig.context;
    ASSERT_EQ(E_TLX62::startProcedure(context, kBlocker, 0, {}), kAccepted);
    // The leading digit of the code names the bath, 4 for the left and 2 for the right.
    EXPECT_EQ(run("HM00"), (CommandResult{0x4000, 1}));
    EXPECT_EQ(E_TLX62::startProcedure(context, kBlocker, 0, {}), (CommandResult{0x4000, 1}));
    EXPECT_TRUE(context.leftBathController().currentIs("BlockerSM"));

    ASSERT_EQ(E_TLX62::startProcedure(context, kBlocker, 1, {}), kAccepted);
    EXPECT_EQ(run("VT01"), (CommandResult{0x2000, 1}));
}

TEST_F(InterpreterTest, ALatchedBathAnswersFaultAndTheOtherBathGoesOn) {
    E_TLX62::EmulatorContext& context = m_rig.context;
    ASSERT_EQ(E_TLX62::startProcedure(context, kFatal, 0, {}), kAccepted);
    context.stepControllers();
    context.stepControllers();
    ASSERT_TRUE(context.leftBathController().fatalLatched());
    EXPECT_EQ(m_rig.queue.front(), (E_TLX60::ErrorEntry{0xC020, 1}));
    // After a fatal error the bath answers 0x4001 at level 2 in place of the busy 0x4000 at level
    // 1. The procedure's own error went to the queue.
    EXPECT_EQ(run("HM00"), (CommandResult{0x4001, 2}));
    EXPECT_EQ(E_TLX62::startProcedure(context, kAbortable, 1, {}), kAccepted);
}

TEST_F(InterpreterTest, StartingCommandsStartTheirProcedure) {
    E_TLX62::EmulatorContext& context = m_rig.context;
    EXPECT_EQ(run("AT01E803"), kAccepted);
    EXPECT_TRUE(context.rightBathController().currentIs("AdjustSensorRuntimeTripPointsSM"));
    // The right bath is busy here, but the short argument decides the answer: invalid.
    EXPECT_EQ(run("AT01E8"), kInvalid);
    EXPECT_EQ(run("RB00"), kAccepted);
    EXPECT_TRUE(context.leftBathController().currentIs("RequestBathModuleInfoSM"));
    // Not abortable, lets nothing in.
    EXPECT_EQ(run("HM00"), (CommandResult{0x4000, 1}));
}

TEST_F(InterpreterTest, BathTemperatureStartsOnlyForOtherSettings) {
    E_TLX62::BathSettings settings;
    ASSERT_TRUE(model().getBathSettings(0, settings));
    // These settings equal the stored ones, so the command is accepted without starting anything.
    EXPECT_EQ(run("BT00" + hexOf(settings)), kAccepted);
    EXPECT_FALSE(m_rig.context.leftBathController().busy());

    settings.teCoolersOn = 1;
    EXPECT_EQ(run("BT00" + hexOf(settings)), kAccepted);
    EXPECT_TRUE(m_rig.context.leftBathController().currentIs("ChangeTemperatureSM"));

    // A second request with other settings replaces the running one.
    settings.temperature = 40000;
    settings.teCoolersOn = 0;
    EXPECT_EQ(run("BT00" + hexOf(settings)), kAccepted);
    EXPECT_TRUE(m_rig.context.leftBathController().currentIs("ChangeTemperatureSM"));
    // Both runs have the same name, so currentIs() cannot tell them apart; the target of 40000
    // shows that the second request is the one at work.
    EXPECT_TRUE(m_rig.run(5s, [&] { return m_rig.instrument.getTargetTemperature(0) == 40000; }));
}

TEST_F(InterpreterTest, SampleFillChecksTheTubeSensorsFirst) {
    const struct {
        std::int32_t bath;
        // The masks hold one bit per sensor, and the low bits up to the sensor count are the ones
        // looked at.
        std::uint8_t sensors, trained, open, shorted;
        std::uint16_t refusal; // 0: not refused for the sensors
    } cases[] = {
        {0, 4, 0x00, 0x01, 0x01, 0x4029}, {1, 4, 0x00, 0x00, 0x00, 0x2029}, {0, 4, 0x0F, 0x02, 0x01, 0x402B},
        {1, 4, 0x0F, 0x00, 0x04, 0x202A}, {0, 2, 0x04, 0x00, 0x00, 0x4029}, {0, 4, 0x0F, 0x10, 0x20, 0},
        {0, 0, 0x0F, 0x00, 0x00, 0x4029}, {0, 200, 0x01, 0x00, 0x80, 0x402A},
    };
    // No trained sensor among those counted gives 029, even with others open or shorted; an open
    // one gives 02B before a shorted one gives 02A. One trained sensor is enough: a count of 200
    // covers all eight bits, 0x01 passes as trained and the short at 0x80 gives 0x402A. With a
    // count of 2, 0x04 lies outside 0x03, so none is trained, and a count of 0 leaves no bit at
    // all. With a count of 4, faults at 0x10 and 0x20 are ignored.
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.sensors) + "/" + std::to_string(test.trained));
        m_rig.instrument.trained = test.trained;
        m_rig.instrument.open = test.open;
        m_rig.instrument.shorted = test.shorted;
        const CommandResult result = E_TLX62::startSampleFill(m_rig.context, test.bath, 255, test.sensors, 1,
                                                              0x0102, 0x0304, 1);
        if (test.refusal != 0) {
            EXPECT_EQ(result, (CommandResult{test.refusal, 1}));
        } else {
            // The top digit, which names the bath, is masked off. The start may still be refused
            // for another reason, so acceptance is not demanded.
            EXPECT_NE(result.code & 0x0FFF, 0x029);
            EXPECT_NE(result.code & 0x0FFF, 0x02A);
            EXPECT_NE(result.code & 0x0FFF, 0x02B);
        }
    }
}

TEST_F(InterpreterTest, PreheatCommandsNeedAPreheatArm) {
    m_rig.instrument.capabilities = 0x0001;
    // The arguments are well formed; the code is 0x8000 again but at level 0, which sets this
    // refusal apart from kInvalid.
    EXPECT_EQ(run("PA0001"), (CommandResult{0x8000, 0}));
    EXPECT_EQ(run("PH01"), (CommandResult{0x8000, 0}));
    EXPECT_TRUE(idle());
}

} // namespace
