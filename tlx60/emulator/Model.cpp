/*
 * Keeps the persistent state of an emulated TLX62 in registry keys below the root and instance
 * named by a ModelKey: bath temperatures, tubes, test methods, board records and sensor training.
 * Constructing a Model fills in what the store lacks and upgrades older blocks. Later calls build
 * a key path and go through helpers that open one key, access it and close it again. The registry
 * object and m_keyPath are shared by these steps, so one access must end before the next begins.
 * readAt turns a missing key or value into false and lets other failures out as exceptions.
 */
#include "tlx60/emulator/Model.h"

#include "platform/system/Format.h"
#include "platform/system/Registry.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXException.h"
#include "utilities/IRegistry.h"
#include "utilities/StringUtilities.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <iomanip>
#include <locale>
#include <sstream>
#include <system_error>

namespace E_TLX62 {

namespace reg = platform::registry;

namespace {

// The texts of a setting the settings file did not take, and the firmware's code for it.
constexpr unsigned kLeftBathSettingNotSaved = 762;
constexpr unsigned kRightBathSettingNotSaved = 763;
constexpr unsigned kSettingNotSaved = 764;
// Used as the reason in the message when the registry has no cause to give for the refused write.
constexpr unsigned kSettingsFileNotWritable = 765;
constexpr std::uint32_t kTemperatureParamsNotSaved = 0x800A;

// These names are the stored layout. After a change to one of them, values already stored under
// the old name are no longer found.
constexpr const wchar_t* kLeftBath = L"LeftBath";
constexpr const wchar_t* kRightBath = L"RightBath";
constexpr const wchar_t* kTestMethod = L"TestMethod";
constexpr const wchar_t* kTemperatureCalibration = L"TemperatureCalibration";
constexpr const wchar_t* kTubeCalibration = L"TubeCalibration";
constexpr const wchar_t* kSensorTraining = L"SensorTraining";
constexpr const wchar_t* kSensor = L"Sensor";

// Sub keys named "TestMethod<n>": the number follows these characters.
constexpr std::size_t kMethodPrefixLength = 10;
// The limit handed to getString when a text value such as the tube name is read.
constexpr unsigned kMaxTextLength = 32;
// Binary values of unknown length are read with a growing buffer up to this size.
constexpr std::size_t kFirstByteBuffer = 256;
// readBytes multiplies its buffer by 4, so 256 grows through 1024, 4096, 16384, 65536 and 262144
// to exactly 1048576. A value that doesn't fit there is a failure.
constexpr std::size_t kMaxByteBuffer = 1 << 20;

constexpr const wchar_t* kDefaultInstrumentId = L"TLX7.1";
constexpr const wchar_t* kDefaultSerialNumber = L"0000";
// The emulated instrument's network port, in the instrument's private factory network.
constexpr const wchar_t* kDefaultEthernetPortName = L"192.168.100.62";
// Fallbacks for when the string table yields no text for the two ids below.
constexpr const wchar_t* kLeftTubeName = L"Left Tube";
constexpr const wchar_t* kRightTubeName = L"Right Tube";
constexpr unsigned kLeftTubeNameId = 760;
constexpr unsigned kRightTubeNameId = 761;
constexpr std::uint8_t kDefaultPauseTray = 1;

// The upgrade loops read and rewrite blocks of existing method keys only.
constexpr std::uint32_t kUpgradeAccess = reg::kKeyQueryValue | reg::kKeySetValue;

// Bytes 18-19 of the test parameters were added by a firmware upgrade.
constexpr std::size_t kUpgradedTestParamsByte = 18;

// Gives 0 for an exception that carries no code. The callers compare with specific codes, so such
// an exception is passed on as an unknown failure.
std::uint32_t errorCodeOf(const HVXCMN::HVXException& exception) {
    const std::uint32_t* code = boost::get_error_info<HVXCMN::tagErrorCode>(exception);
    return code ? *code : 0;
}

// Treats a missing value and a missing key on the way to it alike, because for the model both mean
// that nothing has been stored yet.
bool isMissing(const HVXCMN::HVXException& exception) {
    const std::uint32_t code = errorCodeOf(exception);
    return code == reg::kFileNotFound || code == reg::kPathNotFound;
}

std::wstring decimal(std::int64_t value) {
    return std::to_wstring(value);
}

// Builds the numbered names of the store, for example "TestMethod" and 3 give "TestMethod3".
std::wstring numbered(const wchar_t* prefix, std::int64_t n) {
    return prefix + decimal(n);
}

// The path is taken by value, so extending it leaves the caller's path as it was. This lets one
// base path serve for several sub keys, as in sensorPaths.
Model::KeyPath operator+(Model::KeyPath path, const std::wstring& key) {
    path.push_back(key);
    return path;
}

// Stops at the first zero or at the end of the array, since a name that fills the whole array has
// no terminator.
std::wstring tubeNameOf(const TubeSettings& settings) {
    std::wstring name;
    for (char16_t c : settings.tubeName) {
        if (c == 0)
            break;
        name += wchar_t(c);
    }
    return name;
}

// Cuts a longer name at kTubeNameLength and fills the rest with zeros, so no characters of a
// previous, longer name remain behind the new one.
void setTubeName(TubeSettings& settings, const std::wstring& name) {
    for (std::size_t i = 0; i < kTubeNameLength; ++i)
        settings.tubeName[i] = i < name.size() ? char16_t(name[i]) : u'\0';
}

// In the language of the person who first runs the simulated instrument, as a technician names the
// tubes of a real one; the name is stored and kept from then on.
std::wstring defaultTubeName(std::int32_t bath) {
    // The fallback keeps the name from being empty, which matters because the tube name is also a
    // key name under TubeCalibration and SensorTraining.
    const std::wstring named = TLX60::LoadTLX60String(bath == 1 ? kRightTubeNameId : kLeftTubeNameId);
    if (!named.empty())
        return named;
    return bath == 1 ? kRightTubeName : kLeftTubeName;
}

// Raises as the store's accessor does when the batch's changes cannot be stored.
void storeBatch(reg::Batch& batch) {
    // The writes made during a batch are settled here, so a failure to store them shows up at the
    // commit and not at the single setAt calls. The code of the commit travels with the exception.
    if (const reg::Error error = batch.commit(); error != reg::kSuccess) {
        HVXCMN::HVXArchiveException exception("E_TLX62::Model::initializeDefaults() - the store cannot be written.");
        exception << HVXCMN::tagErrorCode(error) << boost::throw_function("E_TLX62::Model::initializeDefaults")
                  << boost::throw_file("Model62") << boost::throw_line(__LINE__);
        boost::throw_exception(exception);
    }
}

// Closes the registry's key when an access ends, whichever way.
class KeyCloser {
public:
    // Helpers create this before they call openKey, so closeKey also runs when the opening itself
    // has thrown.
    explicit KeyCloser(HVXCMN::IRegistry& registry) : m_registry(registry) {}
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;
    ~KeyCloser() { m_registry.closeKey(); }

private:
    HVXCMN::IRegistry& m_registry;
};

// Resets the model's key path when an operation ends, whichever way.
class PathReset {
public:
    // Returning to the instance path after each access means that a bath or sub key selected with
    // selectBath or appendKey holds for one access and must be selected again for the next.
    explicit PathReset(Model& model) : m_model(model) {}
    PathReset(const PathReset&) = delete;
    PathReset& operator=(const PathReset&) = delete;
    ~PathReset() { m_model.resetKeyPath(); }

private:
    Model& m_model;
};

} // namespace

// The key must not be null, since resetKeyPath reads its root and instance at once. The path has
// to be set before the defaults are written, and an exception from initializeDefaults leaves the
// caller without a Model.
Model::Model(std::shared_ptr<ModelKey> key) : m_registry(HVXCMN::GetRegistry()), m_key(std::move(key)) {
    resetKeyPath();
    initializeDefaults();
}

Model::~Model() = default;

// The table is indexed by the numeric value of the id, so a new id needs its name at the same
// position. "SerialNumber" occurs twice without a clash, because the instrument's number and a
// board's number are stored under different keys.
const std::wstring& Model::valueName(ModelValueId id) {
    static const std::wstring kNames[] = {
        L"",
        L"C_Bulb",
        L"E_Bulb",
        L"CurrentDefaultMethodID",
        L"CurrentTemperature",
        L"CurrentEquilibrationTolerance",
        L"CurrentTemperatureUnits",
        L"CurrentTubeSN",
        L"CurrentTubeType",
        L"DefaultWashParams",
        L"DropCriteriaParams",
        L"EthernetPortName",
        L"InstrumentAddress",
        L"InstrumentID",
        L"Name",
        L"Description",
        L"MicroOptions",
        L"BoardRevision",
        L"BoardType",
        L"FirmwareVersion",
        L"SerialNumber",
        L"MultiTestTemps",
        L"NumberBoards",
        L"Options",
        L"PauseTrayAfterFinishState",
        L"RestrictedParams",
        L"SampleCupHeaterDutyCycle",
        L"TrainedStatus",
        L"TripPoint",
        L"Voltage",
        L"SerialNumber",
        L"TECoolersState",
        L"Calibrated",
        L"Offset",
        L"TestParams",
        L"TubeHeaterDutyCycle",
        L"Version",
        L"WashParams",
        L"BathSettled",
    };
    // Catches a table of the wrong length, provided BathSettled stays the last id. Two names in
    // swapped order would still compile.
    static_assert(std::size(kNames) == std::size_t(ModelValueId::BathSettled) + 1);
    return kNames[std::size_t(id)];
}

// Serves both as the bath's stored default wash and as the wash block of defaultTestMethod, so a
// change here affects both in new instances. Values already stored stay as they are.
const WashParams& Model::defaultWashParams() {
    static const WashParams kWash = {0x96, 0x00, 0x96, 0x00, 0x05, 0x05, 0x00, 0x78, 0x08,
                                     0x00, 0x00, 0x00, 0x78, 0x08, 0x00, 0x00, 0x00, 0x78,
                                     0x08, 0x08, 0x0a, 0x1e, 0x00, 0x00, 0x00, 0x01};
    return kWash;
}

// Built once, on first use, and shared afterwards. initializeDefaults writes it to each method of
// a bath that has none.
const TestMethodRecord& Model::defaultTestMethod() {
    static const TestMethodRecord kMethod = [] {
        TestMethodRecord method;
        // These 16 bytes land at offsets 4 to 19 of the block; the copy starts behind the first
        // four bytes and leaves them as the record has them.
        const std::uint8_t restricted[] = {0x96, 0x00, 0x28, 0x00, 0x00, 0x00, 0x20, 0x03,
                                           0x00, 0x0f, 0x03, 0x00, 0x05, 0x00, 0x00, 0x00};
        std::copy(std::begin(restricted), std::end(restricted), method.restrictedParams.begin() + 4);
        for (std::size_t offset : {20u, 24u, 28u})
            writeField<std::uint32_t>(method.testParams, offset, 150);
        method.washParams = defaultWashParams();
        // The fields lie back to back: doubles at 0 and 8, a 32-bit integer at 16 and four single
        // bytes from 20 to 23.
        writeField<double>(method.dropCriteriaParams, 0, 0.35);
        writeField<double>(method.dropCriteriaParams, 8, 0.2);
        writeField<std::uint32_t>(method.dropCriteriaParams, 16, 2);
        const std::uint8_t criteria[] = {3, 2, 0, 1};
        std::copy(std::begin(criteria), std::end(criteria), method.dropCriteriaParams.begin() + 20);
        method.multiTestTemps = emptyTestTemperatures();
        return method;
    }();
    return kMethod;
}

// ---- key paths and registry access

void Model::resetKeyPath() {
    m_keyPath = instancePath();
}

// Any bath other than 0 or 1 adds nothing, so the next access goes to the instance's own key.
void Model::selectBath(std::int32_t bath) {
    if (bath == 0)
        m_keyPath.push_back(kLeftBath);
    else if (bath == 1)
        m_keyPath.push_back(kRightBath);
}

void Model::appendKey(const std::wstring& key) {
    m_keyPath.push_back(key);
}

Model::KeyPath Model::instancePath() const {
    return {m_key->root, m_key->instance};
}

// Works like selectBath but on a fresh path, without touching m_keyPath. For bath 1 the result is
// root, instance, RightBath; for bath 2 it is just root and instance.
Model::KeyPath Model::bathPath(std::int32_t bath) const {
    KeyPath path = instancePath();
    if (bath == 0)
        path.push_back(kLeftBath);
    else if (bath == 1)
        path.push_back(kRightBath);
    return path;
}

// Method 3 of bath 0 is found under root, instance, LeftBath, TestMethod3.
Model::KeyPath Model::methodPath(std::int32_t bath, std::uint16_t n) const {
    return bathPath(bath) + numbered(kTestMethod, n);
}

// Checks the given path directly and leaves m_keyPath alone, so it can be mixed freely with setAt
// calls.
bool Model::exists(const KeyPath& path, const std::wstring& name) {
    return m_registry->determineExistance(reg::kLocalMachine, path, name);
}

// Opens the key for reading without creating it, runs the access and returns whether everything
// was there. The path comes by value because callers pass m_keyPath, which PathReset replaces at
// the end. The access must not call another model accessor: that call would close the key this one
// is still reading.
template <class Access> bool Model::readAt(KeyPath path, Access&& access) {
    PathReset reset(*this);
    // Declared after the path guard and therefore destroyed first: the key is closed, then the
    // path is reset.
    KeyCloser closer(*m_registry);
    try {
        m_registry->openKey(reg::kLocalMachine, path, false, reg::kKeyRead);
        access();
    } catch (const HVXCMN::HVXException& exception) {
        // Covers both a key that can't be found at opening and a value missing inside the access.
        // A block of the wrong size is not a missing one and is thrown on.
        if (isMissing(exception))
            return false;
        throw;
    }
    return true;
}

// Counterpart of readAt that creates the key when it doesn't exist. The setting is the name shown
// to the user if the write is refused; it need not be the name of a stored value, as the calls
// with "TestMethod3" or the board key show.
template <class Access> void Model::writeAt(KeyPath path, const std::wstring& setting, Access&& access) {
    PathReset reset(*this);
    KeyCloser closer(*m_registry);
    try {
        m_registry->openKey(reg::kLocalMachine, path, true, reg::kKeyAllAccess);
        access();
    } catch (const HVXCMN::HVXException& failure) {
        // A refused write alone gets the user's message. Other failures keep their original
        // exception and code.
        if (errorCodeOf(failure) != reg::kCantWrite)
            throw;
        notSaved(path, setting);
    }
}

// Right after the failed write, on its thread: the registry's reason is still the one of that write.
void Model::notSaved(const KeyPath& path, const std::wstring& setting) {
    const std::error_code cause = reg::lastWriteFailure();
    // Tells whose setting failed from the path itself: a LeftBath or RightBath element selects
    // that bath's text, and a path with neither gets the general one.
    auto bath = std::find(path.begin(), path.end(), kLeftBath);
    const bool left = bath != path.end();
    if (!left)
        bath = std::find(path.begin(), path.end(), kRightBath);
    const bool ofBath = bath != path.end();
    const unsigned text = left ? kLeftBathSettingNotSaved : ofBath ? kRightBathSettingNotSaved : kSettingNotSaved;
    const std::wstring why =
        cause ? HVXCMN::StringToWString(cause.message()) : TLX60::LoadTLX60String(kSettingsFileNotWritable);
    const std::wstring message = platform::format::formatW(std::locale(), TLX60::LoadTLX60String(text), setting, why);
    // The callback is optional. It runs before the throw, so the user is told even when a caller
    // up the stack handles the exception quietly.
    if (m_key->settingNotSaved)
        m_key->settingNotSaved(message);
    HVXCMN::HVXArchiveException exception("E_TLX62::Model - the setting " + HVXCMN::WStringToString(setting) +
                                          " could not be saved: " + (cause ? cause.message() : "refused"));
    exception << HVXCMN::tagUserMessage(message) << HVXCMN::tagExceptionLevel(HVXCMN::HVXLevel1);
    // A bath's own settings and its temperature calibration are what the firmware reports as its
    // temperature parameters not saved; any other procedure ends with its generic failure, never
    // with a code of the settings file.
    if (ofBath && (bath + 1 == path.end() || bath[1] == kTemperatureCalibration))
        exception << HVXCMN::tagErrorCode(kTemperatureParamsNotSaved);
    // A path ending in LeftBath, or going on with TemperatureCalibration and 40000, carries the
    // code; one going on with TestMethod3 does not. In the condition above, the test for the end
    // comes first because bath[1] doesn't exist when the bath is the last element.
    BOOST_THROW_EXCEPTION(exception);
}

// Hands the path to getValue through m_keyPath; the readAt inside getValue resets it afterwards.
// The value is left untouched when nothing is stored, which lets callers preload a default.
template <class T> bool Model::getAt(KeyPath path, const std::wstring& name, T& value) {
    m_keyPath = std::move(path);
    return getValue(name, value);
}

// The type of the value picks the setValue overload, which is why callers cast flags and literals
// to std::uint8_t or std::uint16_t.
template <class T> void Model::setAt(KeyPath path, const std::wstring& name, const T& value) {
    m_keyPath = std::move(path);
    setValue(name, value);
}

// A missing parent counts as success, since the sub key can't exist either. The parent is opened
// without creating it, so deleting leaves no empty keys behind.
void Model::deleteSubKeyAt(KeyPath parent, const std::wstring& name) {
    PathReset reset(*this);
    KeyCloser closer(*m_registry);
    try {
        m_registry->openKey(reg::kLocalMachine, parent, false, reg::kKeyAllAccess);
    } catch (const HVXCMN::HVXException& exception) {
        if (isMissing(exception))
            return;
        throw;
    }
    // Outside the try block: what the deletion itself throws reaches the caller.
    m_registry->deleteSubKey(name);
}

// Reads a fixed-size block from the key that the caller has open. The size goes in as the room
// available and comes back as the number of bytes read.
template <class Block> void Model::getByteArrayValues(const std::wstring& name, Block& block) {
    std::uint32_t size = std::uint32_t(block.size());
    m_registry->getByteArray(name, block.data(), size);
    // A shorter value is reported by its own code, with the bytes already read left in the block.
    // upgradeTestParams depends on both to recognise and extend an older block.
    if (size < block.size()) {
        HVXCMN::HVXArchiveException exception("E_TLX62::Model::getByteArrayValues() - bad parameter size.");
        exception << HVXCMN::tagErrorCode(kBadSizeError)
                  << boost::throw_function("E_TLX62::Model::getByteArrayValues")
                  << boost::throw_file("Model62") << boost::throw_line(__LINE__);
        boost::throw_exception(exception);
    }
}

// Reads a value of unknown length from the open key by trying again with a larger buffer, then
// trims the buffer to the size read.
std::vector<std::uint8_t> Model::readBytes(const std::wstring& name) {
    std::vector<std::uint8_t> buffer(kFirstByteBuffer);
    for (;;) {
        std::uint32_t size = std::uint32_t(buffer.size());
        try {
            m_registry->getByteArray(name, buffer.data(), size);
            buffer.resize(size);
            return buffer;
        } catch (const HVXCMN::HVXException& exception) {
            // Another try makes sense only when the buffer was too small and may still grow; any
            // other failure goes straight to the caller.
            if (errorCodeOf(exception) != reg::kMoreData || buffer.size() >= kMaxByteBuffer)
                throw;
        }
        buffer.resize(buffer.size() * 4);
    }
}

// Collects all names before returning, so the key is closed by the time callers start their own
// accesses for each name. A missing key gives an empty list.
std::vector<std::wstring> Model::subKeys(const KeyPath& path) {
    std::vector<std::wstring> names;
    readAt(path, [&] {
        std::wstring name;
        for (unsigned index = 0; m_registry->enumerateKey(index, name); ++index) {
            names.push_back(name);
            name.clear();
        }
    });
    return names;
}

// ---- typed accesses

template <class Integer>
bool Model::getDWORDValue(const std::wstring& name, Integer& value) {
    std::uint32_t stored = 0;
    if (!readAt(m_keyPath, [&] { stored = m_registry->getDWORD(name); }))
        return false;
    // Keeps the low bits that fit the target type, so a stored 0x102 read as std::uint8_t gives 2.
    // For std::int32_t the conversion restores negative numbers.
    value = Integer(stored);
    return true;
}

bool Model::getValue(const std::wstring& name, std::uint16_t& value) {
    return getDWORDValue(name, value);
}

bool Model::getValue(const std::wstring& name, std::int32_t& value) {
    return getDWORDValue(name, value);
}

bool Model::getValue(const std::wstring& name, std::uint8_t& value) {
    return getDWORDValue(name, value);
}

bool Model::getValue(const std::wstring& name, double& value) {
    double stored = 0;
    if (!readAt(m_keyPath, [&] { stored = m_registry->getDouble(name); }))
        return false;
    value = stored;
    return true;
}

bool Model::getValue(const std::wstring& name, std::wstring& value) {
    std::wstring stored;
    // Reads into a local text first, so the caller's value keeps its default if the read fails.
    if (!readAt(m_keyPath, [&] { m_registry->getString(name, stored, kMaxTextLength); }))
        return false;
    value = std::move(stored);
    return true;
}

bool Model::getValue(const std::wstring& name, std::string& value) {
    std::wstring stored;
    if (!getValue(name, stored))
        return false;
    value = HVXCMN::WStringToString(stored);
    return true;
}

// A stored block shorter than WashParams throws the size error instead of returning false.
bool Model::getValue(const std::wstring& name, WashParams& value) {
    WashParams stored{};
    if (!readAt(m_keyPath, [&] { getByteArrayValues(name, stored); }))
        return false;
    value = stored;
    return true;
}

void Model::setValue(const std::wstring& name, std::uint16_t value) {
    writeAt(m_keyPath, name, [&] { m_registry->setDWORD(name, value); });
}

// A negative value is stored as its unsigned 32-bit pattern, for example -5 as 0xFFFFFFFB, and
// getDWORDValue turns it back into -5.
void Model::setValue(const std::wstring& name, std::int32_t value) {
    writeAt(m_keyPath, name, [&] { m_registry->setDWORD(name, std::uint32_t(value)); });
}

void Model::setValue(const std::wstring& name, std::uint8_t value) {
    writeAt(m_keyPath, name, [&] { m_registry->setDWORD(name, value); });
}

void Model::setValue(const std::wstring& name, double value) {
    writeAt(m_keyPath, name, [&] { m_registry->setDouble(name, value); });
}

void Model::setValue(const std::wstring& name, const std::wstring& value) {
    writeAt(m_keyPath, name, [&] { m_registry->setString(name, value); });
}

// Stored as wide text, the same form that the std::string getter converts back.
void Model::setValue(const std::wstring& name, const std::string& value) {
    setValue(name, HVXCMN::StringToWString(value));
}

void Model::setValue(const std::wstring& name, const WashParams& value) {
    writeAt(m_keyPath, name, [&] { m_registry->setByteArray(name, value.data(), std::uint32_t(value.size())); });
}

// ---- defaults and upgrades

void Model::initializeDefaults() {
    // A new instrument's defaults are a few hundred values: the store is written once, at the end.
    reg::Batch batch;
    // The order below matters: writeNewTube files the bulb constants under the bath's current
    // temperature, so the temperatures must be stored first. Checks for existing values keep what
    // an earlier run stored, while the version is rewritten each time.
    const KeyPath instance = instancePath();
    setAt(instance, valueName(ModelValueId::Version), kVersion);
    if (!exists(instance, valueName(ModelValueId::InstrumentAddress)))
        setAt(instance, valueName(ModelValueId::InstrumentAddress), std::uint8_t(0));
    if (!exists(instance, valueName(ModelValueId::Options)))
        setAt(instance, valueName(ModelValueId::Options), std::uint16_t(0));
    if (!exists(instance, valueName(ModelValueId::InstrumentID)))
        setAt(instance, valueName(ModelValueId::InstrumentID), std::wstring(kDefaultInstrumentId));
    if (!exists(instance, valueName(ModelValueId::EthernetPortName)))
        setAt(instance, valueName(ModelValueId::EthernetPortName), std::wstring(kDefaultEthernetPortName));
    if (!exists(instance, valueName(ModelValueId::SerialNumber)))
        setAt(instance, valueName(ModelValueId::SerialNumber), std::wstring(kDefaultSerialNumber));

    for (std::int32_t bath : {0, 1}) {
        if (!exists(bathPath(bath), valueName(ModelValueId::DefaultWashParams)))
            setAt(bathPath(bath), valueName(ModelValueId::DefaultWashParams), defaultWashParams());
    }
    for (std::int32_t bath : {0, 1}) {
        const KeyPath path = bathPath(bath);
        // The temperature stands for its whole group: when it is missing, units, tolerance,
        // coolers, offset and calibration state are written with it. The coolers are checked
        // separately as well, for stores that have a temperature but no cooler state.
        if (!exists(path, valueName(ModelValueId::CurrentTemperature))) {
            setAt(path, valueName(ModelValueId::CurrentTemperature), kDefaultTemperature);
            setAt(path, valueName(ModelValueId::CurrentTemperatureUnits), std::uint8_t(0));
            setAt(path, valueName(ModelValueId::CurrentEquilibrationTolerance), kDefaultTolerance);
            setAt(path, valueName(ModelValueId::TECoolersState), std::uint8_t(0));
            setTemperatureOffset(bath, 0, kDefaultTemperature);
            setTemperatureCalibrated(bath, false, kDefaultTemperature);
        } else if (!exists(path, valueName(ModelValueId::TECoolersState))) {
            setAt(path, valueName(ModelValueId::TECoolersState), std::uint8_t(0));
        }
    }
    for (std::int32_t bath : {0, 1}) {
        // The tube name plays the same part for the tube. A bath that has one keeps its tube, and
        // just the duty cycles and the pause state are filled in where absent.
        if (!exists(bathPath(bath), valueName(ModelValueId::CurrentTubeSN)))
            writeNewTube(bath);
        else
            ensureTubeDefaults(bath);
    }
    for (std::int32_t bath : {0, 1}) {
        upgradeTestParams(bath);
        upgradeMultiTestTemps(bath);
        std::list<std::uint16_t> methods;
        // One method key is enough to leave the bath's methods alone, so default methods are
        // written to a bath with none and gaps in an existing set are not filled.
        if (!listTestMethods(bath, methods)) {
            for (std::uint16_t n = 1; n <= kMethodCount; ++n)
                setTestMethod(bath, n, defaultTestMethod());
        }
    }
    ensureSensorTrainingKey();
    // Must come last, after every default is in the batch. A failure leaves the constructor as an
    // exception.
    storeBatch(batch);
}

// Stores the default tube of a bath with neutral bulb constants, 1 for each C and 0 for each E,
// the same values that getTubeSettingsWithConstants assumes when none are stored.
void Model::writeNewTube(std::int32_t bath) {
    TubeSettings tube;
    setTubeName(tube, defaultTubeName(bath));
    tube.tubeType = kDefaultTubeType;
    tube.defaultMethod = kDefaultMethod;
    tube.pauseTrayAfterFinish = kDefaultPauseTray;
    std::fill(std::begin(tube.cBulb), std::end(tube.cBulb), 1.0f);
    std::fill(std::begin(tube.eBulb), std::end(tube.eBulb), 0.0f);
    setTubeSettings(tube, bath);
    // setTubeSettings leaves out the bulb constants, which are kept in another key, so they need
    // this second call.
    setBulbConstants(tube, bath);
}

void Model::ensureTubeDefaults(std::int32_t bath) {
    const KeyPath path = bathPath(bath);
    if (!exists(path, valueName(ModelValueId::SampleCupHeaterDutyCycle)))
        setAt(path, valueName(ModelValueId::SampleCupHeaterDutyCycle), std::uint16_t(0));
    if (!exists(path, valueName(ModelValueId::TubeHeaterDutyCycle)))
        setAt(path, valueName(ModelValueId::TubeHeaterDutyCycle), std::uint16_t(0));
    if (!exists(path, valueName(ModelValueId::PauseTrayAfterFinishState)))
        setAt(path, valueName(ModelValueId::PauseTrayAfterFinishState), kDefaultPauseTray);
}

// Lengthens test parameter blocks from before the upgrade. It works on the registry directly
// because it reads and rewrites within one opening of the key, and it creates no methods.
void Model::upgradeTestParams(std::int32_t bath) {
    const std::wstring& name = valueName(ModelValueId::TestParams);
    for (std::uint16_t n = 1; n <= kMethodCount; ++n) {
        PathReset reset(*this);
        KeyCloser closer(*m_registry);
        TestParams buffer{};
        try {
            m_registry->openKey(reg::kLocalMachine, methodPath(bath, n), false, kUpgradeAccess);
            getByteArrayValues(name, buffer);
        } catch (const HVXCMN::HVXException& exception) {
            // Either the method or its parameter block is absent, and there is nothing to
            // lengthen.
            if (isMissing(exception))
                continue;
            if (errorCodeOf(exception) != kBadSizeError)
                throw;
            // A block written before the upgrade: its last bytes become zero.
            buffer[kUpgradedTestParamsByte] = 0;
            buffer[kUpgradedTestParamsByte + 1] = 0;
            m_registry->setByteArray(name, buffer.data(), std::uint32_t(buffer.size()));
        }
    }
}

// Gives each existing method a readable temperature list. A missing method is skipped, but a
// missing or short list inside a method is replaced by an empty one.
void Model::upgradeMultiTestTemps(std::int32_t bath) {
    const std::wstring& name = valueName(ModelValueId::MultiTestTemps);
    for (std::uint16_t n = 1; n <= kMethodCount; ++n) {
        PathReset reset(*this);
        KeyCloser closer(*m_registry);
        try {
            m_registry->openKey(reg::kLocalMachine, methodPath(bath, n), false, kUpgradeAccess);
        } catch (const HVXCMN::HVXException& exception) {
            if (isMissing(exception))
                continue;
            throw;
        }
        MultipleTestTempParams temps{};
        bool read = true;
        try {
            getByteArrayValues(name, temps);
        } catch (const HVXCMN::HVXException&) {
            read = false;
        }
        // The write happens outside the catch block, so its own failure is not swallowed with that
        // of the read.
        if (!read) {
            temps = emptyTestTemperatures();
            m_registry->setByteArray(name, temps.data(), std::uint32_t(temps.size()));
        }
    }
}

void Model::ensureSensorTrainingKey() {
    const KeyPath path = instancePath() + kSensorTraining;
    // The empty access writes no value; opening the key through writeAt is what creates it.
    if (!exists(path, valueName(ModelValueId::Default)))
        writeAt(path, kSensorTraining, [] {});
}

// ---- bath temperatures

bool Model::getBathSettings(std::int32_t bath, BathSettings& settings) {
    // The fields are set to defaults first and replaced by what is stored, so the caller gets
    // usable settings even when the result is false. The result says whether all four values were
    // found.
    const KeyPath path = bathPath(bath);
    bool complete = true;
    settings.temperatureUnits = 0;
    settings.temperature = kDefaultTemperature;
    settings.equilibrationTolerance = kDefaultTolerance;
    settings.teCoolersOn = 0;
    // The read stands left of the && so that it runs even after an earlier value was missing; the
    // other way round, the first gap would leave all later fields at their defaults.
    complete =
        getAt(path, valueName(ModelValueId::CurrentTemperatureUnits), settings.temperatureUnits) && complete;
    complete = getAt(path, valueName(ModelValueId::CurrentTemperature), settings.temperature) && complete;
    complete = getAt(path, valueName(ModelValueId::CurrentEquilibrationTolerance),
                     settings.equilibrationTolerance) &&
               complete;
    std::uint8_t coolers = 0;
    complete = getAt(path, valueName(ModelValueId::TECoolersState), coolers) && complete;
    settings.teCoolersOn = coolers != 0 ? 1 : 0;
    return complete;
}

// Each value is a write of its own, so an exception from one of them keeps the later ones from
// being attempted.
void Model::setBathSettings(std::int32_t bath, const BathSettings& settings) {
    const KeyPath path = bathPath(bath);
    setAt(path, valueName(ModelValueId::CurrentTemperature), settings.temperature);
    setAt(path, valueName(ModelValueId::CurrentTemperatureUnits), settings.temperatureUnits);
    setAt(path, valueName(ModelValueId::CurrentEquilibrationTolerance), settings.equilibrationTolerance);
    setAt(path, valueName(ModelValueId::TECoolersState), std::uint8_t(settings.teCoolersOn != 0 ? 1 : 0));
}

// A bath with no stored state counts as not settled, which also means that setBathSettled with
// false writes nothing for it.
bool Model::bathSettled(std::int32_t bath) {
    std::uint8_t settled = 0;
    return getAt(bathPath(bath), valueName(ModelValueId::BathSettled), settled) && settled != 0;
}

void Model::setBathSettled(std::int32_t bath, bool settled) {
    // Read first: a bath that stays as it was rewrites no file.
    if (bathSettled(bath) != settled)
        setAt(bathPath(bath), valueName(ModelValueId::BathSettled), std::uint8_t(settled ? 1 : 0));
}

// Each temperature has its own key, named by the plain number, for example TemperatureCalibration,
// 40000. Without one the offset is 0 and the result false.
bool Model::getTemperatureOffset(std::int32_t bath, std::int32_t& offset, std::int32_t temperature) {
    offset = 0;
    return getAt(bathPath(bath) + kTemperatureCalibration + decimal(temperature),
                 valueName(ModelValueId::Offset), offset);
}

// The result tells whether a state is stored and the reference argument what it is. A point never
// calibrated and one marked uncalibrated both give false in the argument but differ in the result.
bool Model::isTemperatureCalibrated(std::int32_t bath, bool& calibrated, std::int32_t temperature) {
    calibrated = false;
    std::uint8_t stored = 0;
    if (!getAt(bathPath(bath) + kTemperatureCalibration + decimal(temperature),
               valueName(ModelValueId::Calibrated), stored))
        return false;
    calibrated = stored != 0;
    return true;
}

void Model::setTemperatureOffset(std::int32_t bath, std::int32_t offset, std::int32_t temperature) {
    setAt(bathPath(bath) + kTemperatureCalibration + decimal(temperature), valueName(ModelValueId::Offset),
          offset);
}

void Model::setTemperatureCalibrated(std::int32_t bath, bool calibrated, std::int32_t temperature) {
    setAt(bathPath(bath) + kTemperatureCalibration + decimal(temperature),
          valueName(ModelValueId::Calibrated), std::uint8_t(calibrated ? 1 : 0));
}

// Walks the temperature keys of the bath and appends a point for each that is marked calibrated
// and has at least one trained sensor. The list isn't cleared, so the points of both baths can be
// gathered in one.
void Model::listCalibrationPoints(std::list<CalibrationPoint>& points, std::int32_t bath) {
    for (const std::wstring& name : subKeys(bathPath(bath) + kTemperatureCalibration)) {
        const auto temperature = std::int32_t(std::wcstol(name.c_str(), nullptr, 10));
        bool calibrated = false;
        if (!isTemperatureCalibrated(bath, calibrated, temperature))
            continue;
        std::uint8_t trained = 0;
        // The training looked at is that of the tube now in the bath, so a change of tube can
        // change which points are listed.
        for (std::uint32_t sensor = 0; sensor < kSensorCount; ++sensor) {
            if (isSensorTrained(bath, sensor, temperature))
                ++trained;
        }
        if (trained > 0 && calibrated)
            points.push_back({temperature, std::uint8_t(bath), trained, 1, 0});
    }
}

// ---- tube

bool Model::getTubeSettings(TubeSettings& settings, std::int32_t bath) {
    // Fills in defaults and then overrides them, as getBathSettings does. The bulb constants are
    // not touched here.
    const KeyPath path = bathPath(bath);
    bool complete = true;
    std::wstring name = defaultTubeName(bath);
    complete = getAt(path, valueName(ModelValueId::CurrentTubeSN), name) && complete;
    setTubeName(settings, name);
    settings.tubeType = kDefaultTubeType;
    settings.defaultMethod = kDefaultMethod;
    settings.sampleCupHeaterDutyCycle = 0;
    settings.tubeHeaterDutyCycle = 0;
    settings.pauseTrayAfterFinish = kDefaultPauseTray;
    complete = getAt(path, valueName(ModelValueId::CurrentTubeType), settings.tubeType) && complete;
    complete =
        getAt(path, valueName(ModelValueId::CurrentDefaultMethodID), settings.defaultMethod) && complete;
    complete =
        getAt(path, valueName(ModelValueId::SampleCupHeaterDutyCycle), settings.sampleCupHeaterDutyCycle) &&
        complete;
    complete =
        getAt(path, valueName(ModelValueId::TubeHeaterDutyCycle), settings.tubeHeaterDutyCycle) && complete;
    complete =
        getAt(path, valueName(ModelValueId::PauseTrayAfterFinishState), settings.pauseTrayAfterFinish) &&
        complete;
    return complete;
}

// Adds the bulb constants that belong to the bath's current temperature and tube, so both have to
// be read before the path can be built.
bool Model::getTubeSettingsWithConstants(TubeSettings& settings, std::int32_t bath) {
    bool complete = getTubeSettings(settings, bath);
    BathSettings bathSettings;
    complete = getBathSettings(bath, bathSettings) && complete;
    // Temperature comes before tube here, as in TubeCalibration, 40000, Left Tube. Under
    // SensorTraining the order is the reverse.
    const KeyPath path =
        instancePath() + kTubeCalibration + decimal(bathSettings.temperature) + tubeNameOf(settings);
    for (int i = 0; i < 3; ++i) {
        double c = 1.0;
        double e = 0.0;
        // The results are ignored on purpose of the defaults above: missing constants leave 1 and
        // 0 and don't make the settings incomplete. The values are named C_Bulb1 to C_Bulb3 and
        // E_Bulb1 to E_Bulb3.
        getAt(path, numbered(valueName(ModelValueId::C_Bulb).c_str(), i + 1), c);
        getAt(path, numbered(valueName(ModelValueId::E_Bulb).c_str(), i + 1), e);
        settings.cBulb[i] = float(c);
        settings.eBulb[i] = float(e);
    }
    return complete;
}

// The name stored here also selects the tube's calibration and training keys, so a new name leads
// later reads to different data.
void Model::setTubeSettings(const TubeSettings& settings, std::int32_t bath) {
    const KeyPath path = bathPath(bath);
    setAt(path, valueName(ModelValueId::CurrentTubeSN), tubeNameOf(settings));
    setAt(path, valueName(ModelValueId::CurrentTubeType), settings.tubeType);
    setAt(path, valueName(ModelValueId::CurrentDefaultMethodID), settings.defaultMethod);
    setAt(path, valueName(ModelValueId::SampleCupHeaterDutyCycle), settings.sampleCupHeaterDutyCycle);
    setAt(path, valueName(ModelValueId::TubeHeaterDutyCycle), settings.tubeHeaterDutyCycle);
    setAt(path, valueName(ModelValueId::PauseTrayAfterFinishState),
          std::uint8_t(settings.pauseTrayAfterFinish != 0 ? 1 : 0));
}

// Files the constants under the temperature the bath has now, or the default temperature if none
// is stored. Set the bath's temperature first when the constants are meant for another one.
void Model::setBulbConstants(const TubeSettings& settings, std::int32_t bath) {
    BathSettings bathSettings;
    getBathSettings(bath, bathSettings);
    const KeyPath path =
        instancePath() + kTubeCalibration + decimal(bathSettings.temperature) + tubeNameOf(settings);
    // One opening of the key serves all six values.
    writeAt(path, kTubeCalibration, [&] {
        for (int i = 0; i < 3; ++i) {
            m_registry->setDouble(numbered(valueName(ModelValueId::C_Bulb).c_str(), i + 1),
                                  settings.cBulb[i]);
            m_registry->setDouble(numbered(valueName(ModelValueId::E_Bulb).c_str(), i + 1),
                                  settings.eBulb[i]);
        }
    });
}

// ---- test methods

bool Model::listTestMethods(std::int32_t bath, std::list<std::uint16_t>& methods) {
    // Takes the numbers from the key names, in the order the registry lists them. The result is
    // false for a bath without methods.
    methods.clear();
    for (const std::wstring& name : subKeys(bathPath(bath))) {
        if (name.find(kTestMethod) == std::wstring::npos)
            continue;
        // "TestMethod12" gives 12, and a name with nothing behind the prefix gives 0.
        const std::wstring number =
            name.size() > kMethodPrefixLength ? name.substr(kMethodPrefixLength) : L"";
        methods.push_back(std::uint16_t(std::wcstol(number.c_str(), nullptr, 10)));
    }
    return !methods.empty();
}

// Delivers all five blocks or none: they are read into a local record, and the caller's is
// replaced once every block is there. A missing block gives false and a short one throws the size
// error.
bool Model::getTestMethod(TestMethodRecord& method, std::int32_t bath, std::uint16_t n) {
    TestMethodRecord stored;
    if (!readAt(methodPath(bath, n), [&] {
            getByteArrayValues(valueName(ModelValueId::RestrictedParams), stored.restrictedParams);
            getByteArrayValues(valueName(ModelValueId::TestParams), stored.testParams);
            getByteArrayValues(valueName(ModelValueId::WashParams), stored.washParams);
            getByteArrayValues(valueName(ModelValueId::DropCriteriaParams), stored.dropCriteriaParams);
            getByteArrayValues(valueName(ModelValueId::MultiTestTemps), stored.multiTestTemps);
        }))
        return false;
    method = stored;
    return true;
}

// Creates the method's key if needed and writes the five blocks in one opening. A failure part way
// through ends the sequence, leaving the remaining blocks unwritten.
void Model::setTestMethod(std::int32_t bath, std::uint16_t n, const TestMethodRecord& method) {
    writeAt(methodPath(bath, n), numbered(kTestMethod, n), [&] {
        const auto write = [&](ModelValueId id, const auto& block) {
            m_registry->setByteArray(valueName(id), block.data(), std::uint32_t(block.size()));
        };
        write(ModelValueId::RestrictedParams, method.restrictedParams);
        write(ModelValueId::TestParams, method.testParams);
        write(ModelValueId::WashParams, method.washParams);
        write(ModelValueId::DropCriteriaParams, method.dropCriteriaParams);
        write(ModelValueId::MultiTestTemps, method.multiTestTemps);
    });
}

bool Model::getMultiTestTemps(std::int32_t bath, std::uint16_t n, MultipleTestTempParams& temps) {
    MultipleTestTempParams stored{};
    if (!readAt(methodPath(bath, n),
                [&] { getByteArrayValues(valueName(ModelValueId::MultiTestTemps), stored); }))
        return false;
    temps = stored;
    return true;
}

// Replaces the temperature list and leaves the method's other blocks alone.
void Model::setMultiTestTemps(std::int32_t bath, std::uint16_t n, const MultipleTestTempParams& temps) {
    writeAt(methodPath(bath, n), valueName(ModelValueId::MultiTestTemps), [&] {
        m_registry->setByteArray(valueName(ModelValueId::MultiTestTemps), temps.data(),
                                 std::uint32_t(temps.size()));
    });
}

// Follows the bath's current method id, or kDefaultMethod when none is stored, to that method's
// block. A missing method gives all zeros, so the caller can't tell it from a block of zeros.
void Model::getCurrentTestParams(std::int32_t bath, TestParams& params) {
    std::uint16_t method = kDefaultMethod;
    getAt(bathPath(bath), valueName(ModelValueId::CurrentDefaultMethodID), method);
    TestParams stored{};
    if (!readAt(methodPath(bath, method),
                [&] { getByteArrayValues(valueName(ModelValueId::TestParams), stored); }))
        stored = {};
    params = stored;
}

// Finds its method in the same way as getCurrentTestParams and also gives zeros when the block is
// missing.
void Model::getCurrentRestrictedParams(std::int32_t bath, RestrictedParams& params) {
    std::uint16_t method = kDefaultMethod;
    getAt(bathPath(bath), valueName(ModelValueId::CurrentDefaultMethodID), method);
    RestrictedParams stored{};
    if (!readAt(methodPath(bath, method),
                [&] { getByteArrayValues(valueName(ModelValueId::RestrictedParams), stored); }))
        stored = {};
    params = stored;
}

// Removes from the bath's methods each test temperature for which the tube has no training key.
// With keys 40000 and 80000, a list of 40, 60, 80 becomes 40, 80. A tube without training empties
// the lists.
void Model::filterMultiTestTemps(const std::wstring& tube, std::int32_t bath) {
    const std::vector<std::wstring> trained = subKeys(instancePath() + kSensorTraining + tube);
    std::list<std::uint16_t> methods;
    listTestMethods(bath, methods);
    for (std::uint16_t n : methods) {
        MultipleTestTempParams temps;
        if (!getMultiTestTemps(bath, n, temps))
            continue;
        std::size_t position = 0;
        while (position < kTestTemperatureCount) {
            const double temperature = testTemperature(temps, position);
            if (temperature == kEndOfTemperatures)
                break;
            // Training keys name the temperature in thousandths, truncated.
            const double thousandths = std::trunc(temperature * 1000);
            // Converting a number outside the 64-bit range, or one that isn't finite, to an
            // integer is undefined. Such an entry gets no name and is removed as untrained.
            const bool representable = std::isfinite(thousandths) && std::fabs(thousandths) < 9e18;
            const std::wstring name = representable ? decimal(std::int64_t(thousandths)) : L"";
            if (representable && std::find(trained.begin(), trained.end(), name) != trained.end()) {
                ++position;
                continue;
            }
            // Moves the later entries down by one and ends the list with the marker. The position
            // stays, so the entry that moved in is checked next; the loop still ends, because each
            // pass either advances or shortens the list.
            for (std::size_t i = position; i + 1 < kTestTemperatureCount; ++i)
                setTestTemperature(temps, i, testTemperature(temps, i + 1));
            setTestTemperature(temps, kTestTemperatureCount - 1, kEndOfTemperatures);
            // Stored after each removal, so the method on disk follows the list step by step.
            setMultiTestTemps(bath, n, temps);
        }
    }
}

// ---- user methods

bool Model::getUserMethodName(std::int32_t bath, std::uint16_t n, std::vector<std::uint8_t>& name) {
    // The name is handled as raw bytes of any length up to the limit of readBytes, with no
    // conversion of the text. The caller's vector changes only on success.
    std::vector<std::uint8_t> stored;
    if (!readAt(bathPath(bath) + kUserMethodsKey + numbered(kTestMethod, n),
                [&] { stored = readBytes(valueName(ModelValueId::Name)); }))
        return false;
    name = std::move(stored);
    return true;
}

bool Model::getUserMethodDescription(std::int32_t bath, std::uint16_t n,
                                     std::vector<std::uint8_t>& description) {
    std::vector<std::uint8_t> stored;
    if (!readAt(bathPath(bath) + kUserMethodsKey + numbered(kTestMethod, n),
                [&] { stored = readBytes(valueName(ModelValueId::Description)); }))
        return false;
    description = std::move(stored);
    return true;
}

void Model::setUserMethodName(const std::vector<std::uint8_t>& name, std::uint16_t n, std::int32_t bath) {
    // An empty name deletes the user method altogether, including its description.
    if (name.empty()) {
        deleteSubKeyAt(bathPath(bath) + kUserMethodsKey, numbered(kTestMethod, n));
        return;
    }
    writeAt(bathPath(bath) + kUserMethodsKey + numbered(kTestMethod, n), valueName(ModelValueId::Name), [&] {
        m_registry->setByteArray(valueName(ModelValueId::Name), name.data(), std::uint32_t(name.size()));
    });
}

void Model::setUserMethodDescription(const std::vector<std::uint8_t>& description, std::uint16_t n,
                                     std::int32_t bath) {
    // Creates the method's key if there is none, so a description can be stored before its name.
    writeAt(bathPath(bath) + kUserMethodsKey + numbered(kTestMethod, n), valueName(ModelValueId::Description), [&] {
        m_registry->setByteArray(valueName(ModelValueId::Description), description.data(),
                                 std::uint32_t(description.size()));
    });
}

// ---- micro boards

bool Model::getMicroBoardInfo(std::int32_t bath, std::uint32_t index, BoardInfo& board) {
    // All four values must be present, otherwise the result is false and the caller's record stays
    // unchanged. Each is cut to 16 bits.
    BoardInfo stored;
    if (!readAt(bathPath(bath) + kMicroBoardInfoKey + decimal(index), [&] {
            stored.boardType = std::uint16_t(m_registry->getDWORD(valueName(ModelValueId::BoardType)));
            stored.firmwareVersion =
                std::uint16_t(m_registry->getDWORD(valueName(ModelValueId::FirmwareVersion)));
            stored.serialNumber =
                std::uint16_t(m_registry->getDWORD(valueName(ModelValueId::BoardSerialNumber)));
            stored.boardRevision =
                std::uint16_t(m_registry->getDWORD(valueName(ModelValueId::BoardRevision)));
        }))
        return false;
    board = stored;
    return true;
}

// Uses the stored count to decide how many indexes to try and leaves out boards whose record is
// incomplete. The result is true as soon as one board was read, so the list may be shorter than
// the count.
bool Model::getMicroBoards(std::list<std::shared_ptr<BoardInfo>>& boards, std::int32_t bath) {
    boards.clear();
    std::uint8_t count = 0;
    if (!getAt(bathPath(bath) + kMicroBoardInfoKey, valueName(ModelValueId::NumberBoards), count))
        return false;
    for (std::uint32_t index = 0; index < count; ++index) {
        BoardInfo board;
        if (getMicroBoardInfo(bath, index, board))
            boards.push_back(std::make_shared<BoardInfo>(board));
    }
    return !boards.empty();
}

void Model::setMicroBoardInfo(std::int32_t bath, std::uint32_t index, const BoardInfo& board) {
    writeAt(bathPath(bath) + kMicroBoardInfoKey + decimal(index), kMicroBoardInfoKey, [&] {
        m_registry->setDWORD(valueName(ModelValueId::BoardType), board.boardType);
        m_registry->setDWORD(valueName(ModelValueId::FirmwareVersion), board.firmwareVersion);
        m_registry->setDWORD(valueName(ModelValueId::BoardSerialNumber), board.serialNumber);
        m_registry->setDWORD(valueName(ModelValueId::BoardRevision), board.boardRevision);
    });
}

void Model::setMicroBoards(const std::list<std::shared_ptr<BoardInfo>>& boards, std::int32_t bath) {
    // An empty list changes nothing, not even the stored count. Use clearMicroBoardInfo to remove
    // the boards.
    if (boards.empty())
        return;
    // When the new list is shorter, records with higher indexes stay in the store, but
    // getMicroBoards stops at this count and doesn't read them. The pointers in the list must not
    // be null.
    setAt(bathPath(bath) + kMicroBoardInfoKey, valueName(ModelValueId::NumberBoards),
          std::uint8_t(boards.size()));
    std::uint32_t index = 0;
    for (const std::shared_ptr<BoardInfo>& board : boards)
        setMicroBoardInfo(bath, index++, *board);
}

// Removes the count together with all board records, so getMicroBoards then gives false.
void Model::clearMicroBoardInfo(std::int32_t bath) {
    deleteSubKeyAt(bathPath(bath), kMicroBoardInfoKey);
}

// ---- sensor training

bool Model::sensorPaths(std::int32_t bath, std::vector<KeyPath>& paths) {
    // Builds one path per sensor for the bath's current tube and temperature, such as
    // SensorTraining, Left Tube, 40000, Sensor0. Incomplete bath or tube settings give false, so
    // that training isn't read or written under a default name or temperature.
    BathSettings bathSettings;
    TubeSettings tubeSettings;
    const bool bathRead = getBathSettings(bath, bathSettings);
    const bool tubeRead = getTubeSettings(tubeSettings, bath);
    if (!bathRead || !tubeRead)
        return false;
    const KeyPath base =
        instancePath() + kSensorTraining + tubeNameOf(tubeSettings) + decimal(bathSettings.temperature);
    paths.clear();
    for (std::uint32_t sensor = 0; sensor < kSensorCount; ++sensor)
        paths.push_back(base + numbered(kSensor, sensor));
    return true;
}

// Turns the stored states into one bit per sensor, so sensor 3 is 0x08. A sensor is in at most one
// mask, and one with any other state is in none.
bool Model::getSensorStatusMasks(std::uint8_t& openMask, std::uint8_t& shortedMask, std::uint8_t& trainedMask,
                                 std::int32_t bath) {
    openMask = shortedMask = trainedMask = 0;
    std::vector<KeyPath> paths;
    if (!sensorPaths(bath, paths))
        return false;
    bool complete = true;
    for (std::uint32_t sensor = 0; sensor < kSensorCount; ++sensor) {
        std::uint16_t status = 0;
        if (!getAt(paths[sensor], valueName(ModelValueId::TrainedStatus), status)) {
            // A sensor without a state makes the result false, but the others are still read into
            // the masks.
            complete = false;
            continue;
        }
        const auto bit = std::uint8_t(1u << sensor);
        if (status == kSensorOpen)
            openMask |= bit;
        else if (status == kSensorShorted)
            shortedMask |= bit;
        else if (status == kSensorTrained)
            trainedMask |= bit;
    }
    return complete;
}

// Appends the values in sensor order without clearing the list. A missing value is skipped, so
// after a false result a position in the list no longer identifies its sensor.
bool Model::getSensorValues(std::int32_t bath, ModelValueId id, std::list<std::uint16_t>& values) {
    std::vector<KeyPath> paths;
    if (!sensorPaths(bath, paths))
        return false;
    bool complete = true;
    for (const KeyPath& path : paths) {
        std::uint16_t value = 0;
        if (getAt(path, valueName(id), value))
            values.push_back(value);
        else
            complete = false;
    }
    return complete;
}

bool Model::getTripPoints(std::int32_t bath, std::list<std::uint16_t>& tripPoints) {
    return getSensorValues(bath, ModelValueId::TripPoint, tripPoints);
}

bool Model::getSensorVoltages(std::int32_t bath, std::list<std::uint16_t>& voltages) {
    return getSensorValues(bath, ModelValueId::Voltage, voltages);
}

// Writes a state for every sensor. With a trained mask of 0x07 and a shorted mask of 0x08, sensors
// 0 to 2 are trained, 3 is shorted and any further ones are open.
bool Model::setTrainedStatus(std::int32_t bath, std::uint8_t trainedMask, std::uint8_t shortedMask) {
    std::vector<KeyPath> paths;
    if (!sensorPaths(bath, paths))
        return false;
    for (std::uint32_t sensor = 0; sensor < kSensorCount; ++sensor) {
        const auto bit = std::uint8_t(1u << sensor);
        // Trained is tested first, so a sensor set in both masks is stored as trained.
        const std::uint16_t status = (trainedMask & bit)   ? kSensorTrained
                                     : (shortedMask & bit) ? kSensorShorted
                                                           : kSensorOpen;
        setAt(paths[sensor], valueName(ModelValueId::TrainedStatus), status);
    }
    return true;
}

// The first value goes to sensor 0, the next to sensor 1 and so on. Values beyond the last sensor
// are ignored, and a shorter list leaves the remaining sensors as they were.
bool Model::setTripPoints(std::int32_t bath, const std::list<std::uint16_t>& tripPoints) {
    std::vector<KeyPath> paths;
    if (!sensorPaths(bath, paths))
        return false;
    std::size_t sensor = 0;
    for (std::uint16_t value : tripPoints) {
        if (sensor >= paths.size())
            break;
        setAt(paths[sensor++], valueName(ModelValueId::TripPoint), value);
    }
    return true;
}

// Pairs values with sensors in the same way as setTripPoints.
bool Model::setSensorVoltages(std::int32_t bath, const std::list<std::uint16_t>& voltages) {
    std::vector<KeyPath> paths;
    if (!sensorPaths(bath, paths))
        return false;
    std::size_t sensor = 0;
    for (std::uint16_t value : voltages) {
        if (sensor >= paths.size())
            break;
        setAt(paths[sensor++], valueName(ModelValueId::Voltage), value);
    }
    return true;
}

// Takes the temperature as an argument instead of the bath's current one, which lets
// listCalibrationPoints check every calibrated point. Incomplete tube settings or a missing state
// count as not trained.
bool Model::isSensorTrained(std::int32_t bath, std::uint32_t sensor, std::int32_t temperature) {
    TubeSettings tubeSettings;
    if (!getTubeSettings(tubeSettings, bath))
        return false;
    std::uint16_t status = 0;
    return getAt(instancePath() + kSensorTraining + tubeNameOf(tubeSettings) + decimal(temperature) +
                     numbered(kSensor, sensor),
                 valueName(ModelValueId::TrainedStatus), status) &&
           status == kSensorTrained;
}

// Deletes the training of the current tube at the current temperature, with all its sensors. Its
// training at other temperatures stays. When the settings are incomplete nothing is deleted,
// because the key can't be told with certainty.
void Model::deleteSensorTraining(std::int32_t bath) {
    BathSettings bathSettings;
    TubeSettings tubeSettings;
    const bool bathRead = getBathSettings(bath, bathSettings);
    const bool tubeRead = getTubeSettings(tubeSettings, bath);
    if (!bathRead || !tubeRead)
        return;
    deleteSubKeyAt(instancePath() + kSensorTraining + tubeNameOf(tubeSettings),
                   decimal(bathSettings.temperature));
}

// ---- version

bool Model::getVersionText(std::string& text) {
    // Gives two decimals in a field padded with zeros to five characters, so 1.5 becomes "01.50"
    // and 12.25 stays "12.25".
    double version = 0;
    if (!getAt(instancePath(), valueName(ModelValueId::Version), version))
        return false;
    std::ostringstream out;
    // The classic locale keeps the decimal separator a point, whatever the global locale is.
    out.imbue(std::locale::classic());
    out << std::fixed << std::setprecision(2) << std::setw(5) << std::setfill('0') << version;
    text = out.str();
    return true;
}

// Holds until the next Model is constructed on the same key, since initializeDefaults writes
// kVersion again.
void Model::setVersion(double version) {
    setAt(instancePath(), valueName(ModelValueId::Version), version);
}

} // namespace E_TLX62
