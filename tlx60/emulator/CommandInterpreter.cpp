/*
 * Looks up a two-letter command, checks its argument and runs its handler, turning exceptions into
 * answer codes. executeCommand tests the length before it reads the bath number, tests that
 * number, and only then calls the handler. Handlers write to the model, act on the emulator's
 * parts directly, or call a start function whose result becomes the answer. The length rule of a
 * table row is what lets its handler read fixed positions without checks of its own. Handlers that
 * need the model open one from context.modelKey, so they share no Model object.
 */
#include "tlx60/emulator/CommandInterpreter.h"

#include "tlx60/emulator/ArgumentFields.h"
#include "tlx60/emulator/BathRecords.h"
#include "tlx60/emulator/EmulatorContext.h"
#include "tlx60/emulator/ErrorCodes.h"
#include "tlx60/emulator/Instrument.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ProcedureStarters.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/StringUtilities.h"

#include <list>
#include <map>
#include <stdexcept>

namespace E_TLX62 {

namespace {

using E_TLX60::CommandResult;

// Codes of the commands whose model or instrument write failed.
constexpr std::uint16_t kTemperatureNotSaved = 0x800A;
constexpr std::uint16_t kMethodNameNotSaved = 0x800B;
constexpr std::uint16_t kTestMethodNotSaved = 0x800C;
constexpr std::uint16_t kTubeNotSaved = 0x800D;
constexpr std::uint16_t kWashNotSaved = 0x800E;
constexpr std::uint16_t kOptionsNotSaved = 0x800F;
constexpr std::uint16_t kSerialNumberNotSaved = 0x8010;
constexpr std::uint16_t kAddressNotSaved = 0x8011;
constexpr std::uint16_t kIdentificationNotSaved = 0x8012;
constexpr std::uint16_t kPortNameNotSaved = 0x8013;

// The whole instrument, as the abort command names it.
constexpr std::int32_t kInstrumentTarget = 2;
// Preheat types that run for a minimum time only.
constexpr std::uint32_t kTimedPreheat1 = 1;
constexpr std::uint32_t kTimedPreheat2 = 2;
// The address byte that names no address.
constexpr std::uint8_t kNoAddress = 255;

using Handler = CommandResult (*)(const CommandContext&, const ArgumentFields&, std::int32_t bath);

enum class Length {
    Exact,     // exactly `length` characters
    AtLeast,   // the fixed fields, anything after them ignored
    Utf16Tail, // the fixed fields, then whole UTF-16 characters (four digits each)
    ByteTail,  // the fixed fields, then whole bytes
};

enum class BathField {
    None,
    Bath,   // position 0: 0 left, 1 right
    Target, // position 0: a bath, or 2 for the whole instrument
};

// One row of the command table. The length must cover the last position the handler reads:
// sampleDrop ends with byte(10), which takes characters 10 and 11, so its row says 12.
struct Command {
    Handler handler;
    Length rule;
    std::size_t length;
    BathField bathField;
    // The answer when the model or the instrument raises; 0: none of its own.
    std::uint16_t failureCode;
};

// The size is compared with the fixed length before the subtraction, because the difference of two
// unsigned sizes would wrap for a short argument. With a fixed length of 6 and a UTF-16 tail,
// sizes 6, 10 and 14 pass and 8 is refused.
bool acceptsLength(const Command& command, std::size_t size) {
    switch (command.rule) {
    case Length::Exact:
        return size == command.length;
    case Length::AtLeast:
        return size >= command.length;
    case Length::Utf16Tail:
        return size >= command.length && (size - command.length) % 4 == 0;
    case Length::ByteTail:
        return size >= command.length && (size - command.length) % 2 == 0;
    }
    return false;
}

// Also catches bath fields that are not hexadecimal: "0G" decodes to 255 and "G0" to 240, both out
// of range.
bool acceptsBath(BathField field, std::int32_t bath) {
    switch (field) {
    case BathField::None:
        return true;
    case BathField::Bath:
        return bath == 0 || bath == 1;
    case BathField::Target:
        return bath >= 0 && bath <= kInstrumentTarget;
    }
    return false;
}

// Stops at the first zero or at the end of the array, so a name that fills the whole field needs
// no terminator.
std::wstring tubeName(const TubeSettings& tube) {
    std::wstring name;
    for (char16_t c : tube.tubeName) {
        if (c == 0)
            break;
        name += wchar_t(c);
    }
    return name;
}

// ---- handlers

CommandResult abort(const CommandContext& context, const ArgumentFields&, std::int32_t target) {
    // acceptsBath has already limited the target to 0, 1 or 2, so what is not the whole instrument
    // is a valid bath index.
    EmulatorContext& emulator = *context.context;
    E_TLX60::StateController& controller =
        target == kInstrumentTarget ? emulator.instrumentController() : emulator.bathController(target);
    // A procedure that cannot be aborted keeps the hardware it drives.
    if (controller.requestStop())
        emulator.instrument().stopActivity(target);
    return {};
}

CommandResult adjustTripPoints(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startAdjustSensorRuntimeTripPoints(*context.context, bath, fields.word(2));
}

// Starts a temperature change only when at least one of the six settings differs from what the
// model holds; a repeated request is answered as a success without starting the procedure.
CommandResult bathTemperature(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    Model model(context.modelKey);
    BathSettings stored;
    model.getBathSettings(bath, stored);
    bool calibrated = false;
    // The offset and the calibrated flag are looked up by temperature, so getBathSettings must
    // have filled stored.temperature first. Both are looked up at the stored temperature, not the
    // requested one.
    model.getTemperatureOffset(bath, stored.temperatureOffset, stored.temperature);
    model.isTemperatureCalibrated(bath, calibrated, stored.temperature);
    stored.calibrated = calibrated ? 1 : 0;
    const auto requested = fields.record<BathSettings>(2);
    if (requested.temperatureUnits == stored.temperatureUnits && requested.temperature == stored.temperature &&
        requested.equilibrationTolerance == stored.equilibrationTolerance &&
        requested.temperatureOffset == stored.temperatureOffset && requested.calibrated == stored.calibrated &&
        requested.teCoolersOn == stored.teCoolersOn)
        return {};
    return startChangeTemperature(*context.context, bath, requested);
}

CommandResult clearOffset(const CommandContext& context, const ArgumentFields&, std::int32_t bath) {
    return startClearTemperatureOffset(*context.context, bath);
}

CommandResult enterBootloader(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startEnterBootloader(*context.context, bath, fields.byte(2), fields.byte(4));
}

CommandResult homeMotors(const CommandContext& context, const ArgumentFields&, std::int32_t bath) {
    return startHomeTrayMotors(*context.context, bath);
}

// The table allows a length of 0 here, so an empty argument is accepted and the text is built from
// no bytes.
CommandResult identification(const CommandContext& context, const ArgumentFields& fields, std::int32_t) {
    const std::wstring text = HVXCMN::BytesToWString(fields.bytesFrom(0));
    Model model(context.modelKey);
    model.setValue(Model::valueName(ModelValueId::InstrumentID), text);
    return {};
}

// The text holds the name, a zero character and the description.
CommandResult methodName(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    const std::uint16_t number = fields.word(2);
    const std::wstring text = HVXCMN::BytesToWString(fields.bytesFrom(6));
    const std::size_t separator = text.find(L'\0');
    const std::wstring name = text.substr(0, separator);
    // Without a separator the whole text serves as both: "A" gives name "A" and description "A",
    // while "A", zero, "B" gives "A" and "B". find() then returns npos, with which the substr()
    // above also takes the whole text.
    const std::wstring description = separator == std::wstring::npos ? text : text.substr(separator + 1);
    Model model(context.modelKey);
    model.setUserMethodName(HVXCMN::WStringToBytes(name), number, bath);
    // An empty name deletes the user method; writing its description would bring it back.
    if (!name.empty())
        model.setUserMethodDescription(HVXCMN::WStringToBytes(description), number, bath);
    return {};
}

// Stores the method in the model under its number; loadMethod below hands the same kind of record
// to the instrument instead and takes no number.
CommandResult methodParameters(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    const std::uint16_t number = fields.word(2);
    const auto method = fields.record<TestMethodRecord>(6);
    Model model(context.modelKey);
    model.setTestMethod(bath, number, method);
    return {};
}

CommandResult positionArm(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startPositionPreheatArm(*context.context, bath, fields.byte(2));
}

CommandResult preheat(const CommandContext& context, const ArgumentFields&, std::int32_t bath) {
    return startPreheatSample(*context.context, bath);
}

CommandResult positionMotors(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startPositionTrayMotors(*context.context, bath, fields.byte(2), fields.byte(4));
}

CommandResult portName(const CommandContext& context, const ArgumentFields& fields, std::int32_t) {
    const std::wstring text = HVXCMN::BytesToWString(fields.bytesFrom(0));
    Model model(context.modelKey);
    model.setValue(Model::valueName(ModelValueId::EthernetPortName), text);
    return {};
}

// The two single bytes and four words fill characters 2 to 21, which matches the exact length of
// 22 in the table.
CommandResult preheatSettings(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    PreheatSettings settings;
    settings.type = fields.byte(2);
    settings.temperatureUnits = fields.byte(4);
    settings.maximumTime = fields.word(6);
    settings.minimumTime = fields.word(10);
    settings.temperature = fields.word(14);
    settings.lastWord = fields.word(18);
    // These preheat types run for a time only: the host's maximum is their time.
    if (settings.type == kTimedPreheat1 || settings.type == kTimedPreheat2) {
        // With type 1, a maximum of 300 and a minimum of 0 become minimum 300 and maximum 0. A
        // minimum the host did give is kept, so 300 and 60 become minimum 60 and maximum 0. The
        // copy must be made before the maximum is zeroed.
        if (settings.minimumTime == 0)
            settings.minimumTime = settings.maximumTime;
        settings.maximumTime = 0;
    }
    context.context->instrument().setPreheatSettings(bath, settings);
    return {};
}

CommandResult tubeParameters(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    // The flag follows the tube record, and its position is a fixed number while the accepted
    // length comes from sizeof(TubeSettings). The two agree for a record of 60 bytes: 2 + 120 =
    // 122. A change to the record's size has to be carried over here.
    const std::uint8_t constantsOnly = fields.byte(122);
    const auto tube = fields.record<TubeSettings>(2);
    // Any value but 0 stores the bulb constants alone and returns before the heaters and the
    // training are touched.
    if (constantsOnly != 0) {
        Model model(context.modelKey);
        model.setBulbConstants(tube, bath);
        return {};
    }
    // A tube change: the training of the new tube is sent only when the old settings were readable.
    bool oldTubeRead = true;
    // Reads the old settings only to learn whether they can be read; their values are not used. It
    // has to happen before setTubeSettings replaces them. The exception is caught here so that
    // unreadable old settings do not stop the new ones from being stored, as they would if it
    // reached executeCommand.
    try {
        Model model(context.modelKey);
        TubeSettings old;
        model.getTubeSettingsWithConstants(old, bath);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        oldTubeRead = false;
    }
    Model model(context.modelKey);
    model.setTubeSettings(tube, bath);
    EmulatorContext& emulator = *context.context;
    // The heaters are set after the store, so when setTubeSettings raises, they keep their duty
    // cycles and the command answers with its failure code.
    emulator.instrument().setSampleCupHeaterDutyCycle(bath, tube.sampleCupHeaterDutyCycle);
    emulator.instrument().setTubeHeaterDutyCycle(bath, tube.tubeHeaterDutyCycle);
    if (oldTubeRead) {
        // Both steps work from the tube just stored: the filter gets its name, and
        // sendTubeTrainingLevels reads the training levels back from the model.
        model.filterMultiTestTemps(tubeName(tube), bath);
        sendTubeTrainingLevels(bath, emulator);
    }
    return {};
}

CommandResult washParameters(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    // Taken as a plain byte array, so the parameters are stored just as they came, without a look
    // at their fields.
    const auto wash = fields.block<sizeof(WashParams)>(2);
    Model model(context.modelKey);
    // setValue takes no bath, so the bath must be selected on this Model before the value is
    // written.
    model.selectBath(bath);
    model.setValue(Model::valueName(ModelValueId::DefaultWashParams), wash);
    return {};
}

CommandResult requestBathInfo(const CommandContext& context, const ArgumentFields&, std::int32_t bath) {
    return startRequestBathModuleInfo(*context.context, bath);
}

// The byte is itself an ASCII digit: the argument "35" is the character '5' and gives 5, "42" is
// 'B' and gives 11. Other characters, lower-case letters among them, are not refused but stored as
// kNoAddress.
CommandResult address(const CommandContext& context, const ArgumentFields& fields, std::int32_t) {
    const char character = char(fields.byte(0));
    std::uint8_t value = kNoAddress;
    if (character >= '0' && character <= '9')
        value = std::uint8_t(character - '0');
    else if (character >= 'A' && character <= 'F')
        value = std::uint8_t(character - 'A' + 10);
    Model model(context.modelKey);
    model.setValue(Model::valueName(ModelValueId::InstrumentAddress), value);
    return {};
}

CommandResult sampleDrop(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startSampleDrop(*context.context, bath, fields.word(2), fields.word(6), fields.byte(10));
}

CommandResult loadMethod(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    auto method = fields.record<TestMethodRecord>(2);
    context.context->instrument().loadTestMethod(bath, method);
    return {};
}

// One byte per character here, unlike the UTF-16 texts of identification and portName, so the
// table asks only for whole bytes.
CommandResult serialNumber(const CommandContext& context, const ArgumentFields& fields, std::int32_t) {
    const std::vector<std::uint8_t> bytes = fields.bytesFrom(0);
    Model model(context.modelKey);
    model.setValue(Model::valueName(ModelValueId::SerialNumber), std::string(bytes.begin(), bytes.end()));
    return {};
}

CommandResult options(const CommandContext& context, const ArgumentFields& fields, std::int32_t) {
    const std::uint16_t value = fields.word(0);
    Model model(context.modelKey);
    model.setValue(Model::valueName(ModelValueId::Options), value);
    return {};
}

// The three bytes, two words and last byte fill characters 2 to 17, which matches the exact length
// of 18.
CommandResult sampleFill(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startSampleFill(*context.context, bath, fields.byte(2), fields.byte(4), fields.byte(6), fields.word(8),
                           fields.word(12), fields.byte(16));
}

CommandResult setTripPoints(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startSetSensorTripPoints(*context.context, bath, fields.word(2), fields.byte(6));
}

CommandResult washTube(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startWashTube(*context.context, bath, fields.byte(2));
}

// The cast makes the unsigned long word signed: "18FCFFFF" is read as 0xFFFFFC18 and becomes
// -1000. The command carries no temperature, so only the offset is passed on.
CommandResult temperatureOffset(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startChangeTemperatureOffset(*context.context, bath, std::int32_t(fields.longWord(2)));
}

CommandResult thermalSoak(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startThermalSoak(*context.context, bath, fields.word(2), fields.byte(6));
}

CommandResult trainSensors(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    return startTrainTubeSensors(*context.context, bath, fields.word(2));
}

// Acts on the instrument at once, without starting a procedure. Its row has no failure code, so an
// HVXException raised here is answered as an invalid command.
CommandResult valveStates(const CommandContext& context, const ArgumentFields& fields, std::int32_t bath) {
    context.context->instrument().setValveStates(bath, fields.word(2));
    return {};
}

CommandResult verifyTiming(const CommandContext& context, const ArgumentFields&, std::int32_t bath) {
    return startVerifyTiming(*context.context, bath);
}

CommandResult waitPreheat(const CommandContext& context, const ArgumentFields&, std::int32_t bath) {
    return startWaitPreheat(*context.context, bath);
}

// Argument lengths in characters: two per byte.
constexpr std::size_t kBathChars = 2;
// Taken from sizeof, so the accepted lengths follow the record types. Since the records are copied
// byte for byte from the argument, a new or resized field changes what the host has to send.
constexpr std::size_t kTestMethodChars = 2 * sizeof(TestMethodRecord);
constexpr std::size_t kTubeChars = 2 * sizeof(TubeSettings);
constexpr std::size_t kBathSettingsChars = 2 * sizeof(BathSettings);
constexpr std::size_t kWashChars = 2 * sizeof(WashParams);

// Rows with a bath field need a length of at least 2, because executeCommand reads the bath number
// from the first two characters.
const std::map<std::uint16_t, Command>& commandTable() {
    using enum Length;
    using enum BathField;
    static const std::map<std::uint16_t, Command> kTable = {
        {commandKey('A', 'B'), {&abort, AtLeast, kBathChars, Target, 0}},
        {commandKey('A', 'T'), {&adjustTripPoints, Exact, 6, Bath, 0}},
        {commandKey('B', 'T'), {&bathTemperature, AtLeast, kBathChars + kBathSettingsChars, Bath, kTemperatureNotSaved}},
        {commandKey('C', 'O'), {&clearOffset, Exact, kBathChars, Bath, 0}},
        {commandKey('E', 'B'), {&enterBootloader, Exact, 6, Bath, 0}},
        {commandKey('H', 'M'), {&homeMotors, Exact, kBathChars, Bath, 0}},
        {commandKey('I', 'D'), {&identification, Utf16Tail, 0, None, kIdentificationNotSaved}},
        {commandKey('M', 'N'), {&methodName, Utf16Tail, 6, Bath, kMethodNameNotSaved}},
        {commandKey('M', 'P'), {&methodParameters, Exact, 6 + kTestMethodChars, Bath, kTestMethodNotSaved}},
        {commandKey('P', 'A'), {&positionArm, Exact, 4, Bath, 0}},
        {commandKey('P', 'H'), {&preheat, Exact, kBathChars, Bath, 0}},
        {commandKey('P', 'M'), {&positionMotors, Exact, 6, Bath, 0}},
        {commandKey('P', 'N'), {&portName, Utf16Tail, 0, None, kPortNameNotSaved}},
        {commandKey('P', 'P'), {&preheatSettings, Exact, 22, Bath, 0}},
        {commandKey('P', 'U'), {&tubeParameters, Exact, kBathChars + kTubeChars + 2, Bath, kTubeNotSaved}},
        {commandKey('P', 'W'), {&washParameters, Exact, kBathChars + kWashChars, Bath, kWashNotSaved}},
        {commandKey('R', 'B'), {&requestBathInfo, Exact, kBathChars, Bath, 0}},
        {commandKey('S', 'A'), {&address, AtLeast, 2, None, kAddressNotSaved}},
        {commandKey('S', 'D'), {&sampleDrop, Exact, 12, Bath, 0}},
        {commandKey('S', 'M'), {&loadMethod, Exact, kBathChars + kTestMethodChars, Bath, kTestMethodNotSaved}},
        {commandKey('S', 'N'), {&serialNumber, ByteTail, 0, None, kSerialNumberNotSaved}},
        {commandKey('S', 'O'), {&options, AtLeast, 4, None, kOptionsNotSaved}},
        {commandKey('S', 'P'), {&sampleFill, Exact, 18, Bath, 0}},
        {commandKey('S', 'T'), {&setTripPoints, Exact, 8, Bath, 0}},
        {commandKey('S', 'W'), {&washTube, Exact, 4, Bath, 0}},
        {commandKey('T', 'O'), {&temperatureOffset, Exact, 10, Bath, 0}},
        {commandKey('T', 'S'), {&thermalSoak, Exact, 8, Bath, 0}},
        {commandKey('T', 'T'), {&trainSensors, Exact, 6, Bath, 0}},
        {commandKey('V', 'S'), {&valveStates, Exact, 6, Bath, 0}},
        {commandKey('V', 'T'), {&verifyTiming, Exact, kBathChars, Bath, 0}},
        {commandKey('W', 'P'), {&waitPreheat, Exact, kBathChars, Bath, 0}},
    };
    return kTable;
}

// Built when the library is loaded, before any emulator runs, so that lookups need no lock.
[[maybe_unused]] const auto& g_commandTable = commandTable();

} // namespace

// A key missing from the table, a wrong length and a bad bath number are all answered with the
// same code, before the handler has had a chance to change anything.
CommandResult executeCommand(const CommandContext& context, std::uint16_t key, const std::string& argument) {
    const auto entry = commandTable().find(key);
    if (entry == commandTable().end())
        return {kInvalidCommand, 1};
    const Command& command = entry->second;
    if (!acceptsLength(command, argument.size()))
        return {kInvalidCommand, 1};
    const ArgumentFields fields(argument);
    // This read stands outside the try block, so it relies on the length check above to keep
    // byte(0) from throwing. Commands without a bath field get 0, which their handlers ignore.
    const std::int32_t bath = command.bathField == BathField::None ? 0 : std::int32_t(fields.byte(0));
    if (!acceptsBath(command.bathField, bath))
        return {kInvalidCommand, 1};
    try {
        // Exceptions of types not caught below leave this function and reach the caller.
        return command.handler(context, fields, bath);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        // A failed write of the tube settings answers with kTubeNotSaved from its row; a start
        // command, whose row holds 0, falls back to kInvalidCommand.
        return {command.failureCode != 0 ? command.failureCode : kInvalidCommand, 1};
    } catch (const std::range_error&) {
        // Text that is not UTF-16.
        return {kInvalidCommand, 1};
    } catch (const std::out_of_range&) {
        // A field beyond the argument: the length rules above keep this from happening.
        return {kInvalidCommand, 1};
    }
}

// Sends one bath the voltages and trip points of its sensors as the model holds them. The
// instrument is sent a full set even when there is no training to read.
void sendTubeTrainingLevels(std::int32_t bath, EmulatorContext& context) {
    Instrument& instrument = context.instrument();
    Model model(instrument.modelKey());
    std::list<std::uint16_t> voltages;
    std::list<std::uint16_t> tripPoints;
    // Both lists must be available: when one read fails, levels and points alike go out as zeros,
    // so that half a training is not sent. If the voltages fail, the trip points are not read at
    // all.
    const bool trained = model.getSensorVoltages(bath, voltages) && model.getTripPoints(bath, tripPoints);
    SensorValues levels;
    SensorValues points;
    const auto fill = [trained](SensorValues& values, const std::list<std::uint16_t>& list) {
        auto item = list.begin();
        for (std::uint16_t& value : values.values) {
            // Replaces the 0xFFFF that SensorValues starts with. A list of 100 and 200 gives 100,
            // 200, 0, 0, and entries beyond the fourth are left out. The end test comes before the
            // iterator is read, so a short or empty list is not overrun.
            value = trained && item != list.end() ? *item++ : 0;
        }
    };
    fill(levels, voltages);
    fill(points, tripPoints);
    instrument.sendSensorTrainLevels(bath, levels, points);
}

} // namespace E_TLX62
