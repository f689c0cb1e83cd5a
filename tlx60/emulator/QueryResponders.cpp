/*
 * Answers the host's queries from the stored model. respondToQuery() finds the handler by its
 * two-letter code, builds a model for that one query and lets the handler collect its whole reply
 * in a string, which is sent only once everything needed has been read. A handler that refuses
 * returns an error code and sends nothing, and an exception from the model becomes the failure
 * code that the table holds for the query. Replies start with a dash, the instrument's address and
 * the query's letters, and most data follows as hexadecimal text.
 */
#include "tlx60/emulator/QueryResponders.h"

#include "tlx60/emulator/CommandInterpreter.h"
#include "tlx60/emulator/ErrorCodes.h"
#include "tlx60/emulator/InOut62.h"
#include "tlx60/emulator/Model.h"
#include "tlx60/emulator/ModelRecords.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"
#include "utilities/IRegistry.h"
#include "utilities/StringUtilities.h"

#include "platform/system/Registry.h"

#include <cwchar>
#include <list>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace E_TLX62 {

namespace {

using E_TLX60::CommandResult;

// Each of these codes has two uses: its handler returns it when the model has no value to give,
// and the query table returns it when the model raises.
constexpr std::uint16_t kTemperatureNotRead = 0x8003;
constexpr std::uint16_t kMachineTypeNotRead = 0x8006;
constexpr std::uint16_t kTestMethodsNotRead = 0x8007;
constexpr std::uint16_t kTubeNotRead = 0x8008;
constexpr std::uint16_t kWashNotRead = 0x8009;

// The order is part of the replies: the data of bath 0 goes out before that of bath 1.
constexpr std::int32_t kBaths[] = {0, 1};
// The identifier the model stores until the host sets one; the instrument shows its address with it.
constexpr const wchar_t* kDefaultIdentifier = L"TLX7.1";
constexpr const wchar_t* kMethodKeyPrefix = L"TestMethod";
// Must stay equal to the length of kMethodKeyPrefix, as it both limits the comparison and marks
// where the method number starts.
constexpr std::size_t kMethodKeyPrefixLength = 10;

using Handler = CommandResult (*)(const QueryContext&, Model&);

// Sends the value's memory as it lies, so the layout and byte order of a record are the reply
// format: on a little-endian machine 0x0102 goes out as 0201. Changing a record's members or
// packing changes what the host receives.
template <class T> void appendHex(std::string& out, const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    HVXCMN::StringToASCIIHex(std::string(reinterpret_cast<const char*>(&value), sizeof(T)), out);
}

// Overload resolution prefers this to the template for byte vectors, which are not trivially
// copyable and would fail its assertion.
void appendHex(std::string& out, const std::vector<std::uint8_t>& bytes) {
    HVXCMN::StringToASCIIHex(std::string(bytes.begin(), bytes.end()), out);
}

// For address A and echo QCI the reply starts with -AQCI.
std::string replyStart(const QueryContext& context, const char* echo) {
    return std::string("-") + context.address + echo;
}

void send(const QueryContext& context, const std::string& reply) {
    context.inOut->sendReply(reply);
}

// The user method numbers stored for the bath, in the registry's order. The model keeps them as
// UserMethods\TestMethod<n> below the bath's key.
std::vector<std::uint16_t> listUserMethods(const ModelKey& key, std::int32_t bath) {
    namespace reg = platform::registry;
    const std::vector<std::wstring> path = {key.root, key.instance, bath == 0 ? L"LeftBath" : L"RightBath",
                                            Model::kUserMethodsKey};
    std::vector<std::uint16_t> numbers;
    const std::shared_ptr<HVXCMN::IRegistry> registry = HVXCMN::GetRegistry();
    try {
        registry->openKey(reg::kLocalMachine, path, false, reg::kKeyRead);
    } catch (const HVXCMN::HVXException& exception) {
        const std::uint32_t* code = boost::get_error_info<HVXCMN::tagErrorCode>(exception);
        // An absent key only means that the bath has no user methods, so the list stays empty;
        // other errors go on to respondToQuery().
        if (code && (*code == reg::kFileNotFound || *code == reg::kPathNotFound))
            return numbers;
        throw;
    }
    std::wstring name;
    for (unsigned index = 0; registry->enumerateKey(index, name); ++index) {
        // TestMethod12 passes the comparison and yields 12, read from offset 10; keys with another
        // prefix are skipped.
        if (name.compare(0, kMethodKeyPrefixLength, kMethodKeyPrefix) == 0)
            numbers.push_back(std::uint16_t(std::wcstoul(name.c_str() + kMethodKeyPrefixLength, nullptr, 10)));
        name.clear();
    }
    registry->closeKey();
    return numbers;
}

// ---- the queries

CommandResult calibrationInfo(const QueryContext& context, Model& model) {
    std::string reply = replyStart(context, "QCI");
    for (std::int32_t bath : kBaths) {
        std::list<CalibrationPoint> points;
        model.listCalibrationPoints(points, bath);
        // No count is sent, so a bath without points adds nothing, and with none at all the bare
        // reply start is still sent.
        for (const CalibrationPoint& point : points)
            appendHex(reply, point);
    }
    send(context, reply);
    return {};
}

CommandResult boardInfo(const QueryContext& context, Model& model) {
    std::string reply = replyStart(context, "QBI");
    for (std::int32_t bath : kBaths) {
        std::list<std::shared_ptr<BoardInfo>> boards;
        model.getMicroBoards(boards, bath);
        // Starts at zero for each bath because the result of getValue() is not checked; a read
        // that leaves it untouched sends 0.
        std::uint16_t options = 0;
        // getValue() takes no bath, so the bath and then its subkey must be selected before the
        // read.
        model.selectBath(bath);
        model.appendKey(Model::kMicroBoardInfoKey);
        model.getValue(Model::valueName(ModelValueId::MicroOptions), options);
        appendHex(reply, options);
        // The count tells the host where the records end, since the next bath's options follow
        // without a separator.
        appendHex(reply, std::uint8_t(boards.size()));
        for (const std::shared_ptr<BoardInfo>& board : boards)
            appendHex(reply, *board);
    }
    send(context, reply);
    return {};
}

CommandResult bathTemperatures(const QueryContext& context, Model& model) {
    std::string reply = replyStart(context, "QBT");
    for (std::int32_t bath : kBaths) {
        BathSettings settings;
        // Nothing has been sent yet, so missing settings of either bath refuse the whole query,
        // even if the other bath was read.
        if (!model.getBathSettings(bath, settings))
            return {kTemperatureNotRead, 1};
        bool calibrated = false;
        model.getTemperatureOffset(bath, settings.temperatureOffset, settings.temperature);
        model.isTemperatureCalibrated(bath, calibrated, settings.temperature);
        settings.calibrated = calibrated ? 1 : 0;
        appendHex(reply, settings);
    }
    send(context, reply);
    return {};
}

CommandResult machineType(const QueryContext& context, Model& model) {
    std::uint16_t options = 0;
    if (!model.getValue(Model::valueName(ModelValueId::Options), options))
        return {kMachineTypeNotRead, 1};
    std::string reply = replyStart(context, "QMTLX62");
    // The options travel as two raw bytes, high byte first.
    reply += char(options >> 8);
    // Zero bytes are possible here: options 0x0003 adds 00 and 03. std::string carries them, but
    // the reply must not be handled as a NUL-terminated text.
    reply += char(options & 0xFF);
    std::string version;
    // The version is optional and simply left out, whereas options and serial number are required.
    if (model.getVersionText(version))
        reply += version;
    std::string serialNumber;
    if (!model.getValue(Model::valueName(ModelValueId::SerialNumber), serialNumber))
        return {kMachineTypeNotRead, 1};
    send(context, reply + serialNumber);
    return {};
}

CommandResult methodNames(const QueryContext& context, Model& model) {
    std::string reply = replyStart(context, "QMN");
    for (std::int32_t bath : kBaths) {
        for (std::uint16_t number : listUserMethods(*context.modelKey, bath)) {
            std::vector<std::uint8_t> name;
            std::vector<std::uint8_t> description;
            const bool hasName = model.getUserMethodName(bath, number, name);
            const bool hasDescription = model.getUserMethodDescription(bath, number, description);
            // One stored text is enough for the method to be listed; only a method with neither is
            // passed over.
            if (!hasName && !hasDescription)
                continue;
            appendHex(reply, number);
            // Baths count from 1 in this reply, so bath 0 is sent as 1.
            appendHex(reply, std::uint16_t(bath + 1));
            // Both texts end with a UTF-16 NUL.
            name.insert(name.end(), {0, 0});
            description.insert(description.end(), {0, 0});
            appendHex(reply, name);
            appendHex(reply, description);
        }
    }
    send(context, reply);
    return {};
}

CommandResult washParameters(const QueryContext& context, Model& model) {
    std::string reply = replyStart(context, "QPW");
    for (std::int32_t bath : kBaths) {
        WashParams wash{};
        // Selects the key that getValue() reads from; without it both passes would read the same
        // place.
        model.selectBath(bath);
        if (!model.getValue(Model::valueName(ModelValueId::DefaultWashParams), wash))
            return {kWashNotRead, 1};
        appendHex(reply, wash);
    }
    send(context, reply);
    return {};
}

CommandResult instrumentParameters(const QueryContext& context, Model& model) {
    std::uint8_t address = 0;
    // None of the three reads is checked, so the initial zero and empty texts stand in for values
    // that are not filled in.
    model.getValue(Model::valueName(ModelValueId::InstrumentAddress), address);
    std::wstring identifier;
    model.getValue(Model::valueName(ModelValueId::InstrumentID), identifier);
    std::wstring portName;
    model.getValue(Model::valueName(ModelValueId::EthernetPortName), portName);
    // With address A the default is shown as TLX7.1 - A. The cast to an unsigned byte keeps an
    // address above 0x7F from being sign-extended.
    if (identifier == kDefaultIdentifier)
        identifier += std::wstring(L" - ") + wchar_t(std::uint8_t(context.address));
    const std::vector<std::uint8_t> identifierBytes = HVXCMN::WStringToBytes(identifier);
    const std::vector<std::uint8_t> portBytes = HVXCMN::WStringToBytes(portName);
    std::string reply = replyStart(context, "QPI");
    appendHex(reply, address);
    // Lengths are in two-byte units, so 20 bytes are announced as 10. Both lengths precede both
    // texts, which lets the host split them.
    appendHex(reply, std::uint8_t(identifierBytes.size() / 2));
    appendHex(reply, std::uint8_t(portBytes.size() / 2));
    appendHex(reply, identifierBytes);
    appendHex(reply, portBytes);
    send(context, reply);
    return {};
}

CommandResult methodParameters(const QueryContext& context, Model& model) {
    std::string reply = replyStart(context, "QPM");
    bool any = false;
    for (std::int32_t bath : kBaths) {
        std::list<std::uint16_t> numbers;
        model.listTestMethods(bath, numbers);
        for (std::uint16_t number : numbers) {
            TestMethodRecord method;
            if (!model.getTestMethod(method, bath, number))
                break;
            appendHex(reply, number);
            appendHex(reply, method);
            any = true;
        }
    }
    // One method from either bath is enough for a reply; without any the query is refused, not
    // answered empty.
    if (!any)
        return {kTestMethodsNotRead, 1};
    send(context, reply);
    return {};
}

CommandResult tubeParameters(const QueryContext& context, Model& model) {
    std::string reply = replyStart(context, "QPU");
    for (std::int32_t bath : kBaths) {
        TubeSettings tube;
        // Both baths must deliver their tube settings, or the query is refused as a whole.
        if (!model.getTubeSettingsWithConstants(tube, bath))
            return {kTubeNotRead, 1};
        appendHex(reply, tube);
    }
    send(context, reply);
    return {};
}

struct Query {
    Handler handler;
    // The answer when the model raises.
    std::uint16_t failureCode;
};

// The key holds the two letters that follow Q in the handler's echo, so a new query needs the same
// letters in both places.
const std::map<std::uint16_t, Query>& queryTable() {
    static const std::map<std::uint16_t, Query> kTable = {
        {commandKey('C', 'I'), {&calibrationInfo, kInvalidQuery}},
        {commandKey('B', 'I'), {&boardInfo, kInvalidQuery}},
        {commandKey('B', 'T'), {&bathTemperatures, kTemperatureNotRead}},
        {commandKey('M', 'T'), {&machineType, kMachineTypeNotRead}},
        {commandKey('M', 'N'), {&methodNames, kInvalidQuery}},
        {commandKey('P', 'W'), {&washParameters, kWashNotRead}},
        {commandKey('P', 'I'), {&instrumentParameters, kInvalidQuery}},
        {commandKey('P', 'M'), {&methodParameters, kTestMethodsNotRead}},
        {commandKey('P', 'U'), {&tubeParameters, kTubeNotRead}},
    };
    return kTable;
}

// Built when the library is loaded, so that lookups need no lock.
[[maybe_unused]] const auto& g_queryTable = queryTable();

} // namespace

CommandResult respondToQuery(const QueryContext& context, std::uint16_t code) {
    const auto entry = queryTable().find(code);
    // Tested before the model is built, so an unknown code touches no stored data.
    if (entry == queryTable().end())
        return {kInvalidQuery, 1};
    try {
        // Built inside the try because construction can raise too; for a BT query that gives
        // {0x8003, 1}. A model per query also keeps one query's selected key from reaching the
        // next.
        Model model(context.modelKey);
        return entry->second.handler(context, model);
    } catch (const HVXCMN::HVXException& exception) {
        HVXCMN::GetExceptionLogger().logException(exception);
        return {entry->second.failureCode, 1};
    } catch (const std::range_error&) {
        // A stored text that is not Unicode.
        return {entry->second.failureCode, 1};
    }
}

} // namespace E_TLX62
