/*
 * Keeps the settings and state of one bath: a parameter table, a map of test methods by name, the
 * list of reported boards, option bits and test temperatures. initialize() must come first,
 * because the firmware version decides which parameters, tube types and methods are built, and
 * boards are passed on only to methods that already exist. Lookups by path then go either to a
 * method or to the bath's own table, and listings are filtered by tube, boards and options as they
 * are at that moment. State is guarded by one lock, which the bath's own methods share; editing
 * works on copies.
 */
#include "tlx60/model/BathModel.h"

#include "framework/IConvertible.h"
#include "framework/NumericDataItems.h"
#include "kincore/AdditivesMethod.h"
#include "kincore/BaseOilsMethod.h"
#include "kincore/CheckStandardMethod.h"
#include "kincore/DieselFuelsMethod.h"
#include "kincore/FormulatedOilsMethod.h"
#include "kincore/GasOilsMethod.h"
#include "kincore/IMethodUserInfoRecipient.h"
#include "kincore/KVTestMethod.h"
#include "kincore/MethodIDAssociations.h"
#include "kincore/MethodListOptions.h"
#include "kincore/NullMethod.h"
#include "kincore/PetroleumWaxesMethod.h"
#include "kincore/ResidualFuelsMethod.h"
#include "kincore/UserKV1Method.h"
#include "kincore/UserKV2Method.h"
#include "kincore/UserKV3Method.h"
#include "kincore/UserKV4Method.h"
#include "kincore/UserKV5Method.h"
#include "tlx60/model/IFirmwareVersionClient.h"
#include "tlx60/model/MethodModel.h"
#include "tlx60/model/ModelItems.h"
#include "tlx60/model/ParameterPaths.h"
#include "tlx60/model/ParameterRanges.h"
#include "tlx60/model/TemperatureConverter.h"
#include "tlx60/model/TimeConverter.h"
#include "tlx60/model/WashParameters.h"
#include "tlx60/protocol/TLX60Strings.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

namespace TLX_62 {

namespace {

using ORVANTA_CMN::IConfigParameter;
using ORVANTA_CMN::ItemDescription;
using ORVANTA_CMN::UITypeRange;
using ORVANTA_CMN::UserAccessLevel;
using ORVANTA_CMN::UserAccessLevel0;
using ORVANTA_CMN::UserAccessLevel1;
using ORVANTA_CMN::UserAccessLevel2;
using ORVANTA_CMN::UserAccessLevel3;

constexpr const wchar_t* kTemperature = L"Temperature";
constexpr const wchar_t* kTube = L"Tube";
constexpr const wchar_t* kDefaultWash = L"DefaultWash";
constexpr unsigned kTubeCaptionId = 5000;
constexpr unsigned kTemperatureCaptionId = 5001;
// The bath's own parameters take ids 0 to 16, the last six being the B1 to B3 constants, so wash
// parameters start right after them.
constexpr std::uint32_t kFirstWashId = 17;

// The same constants serve to create a parameter and to look it up again. A key spelled
// differently in one of the two places would not find its item.
constexpr const wchar_t* kUseTECoolers = L"Use TE Coolers";
constexpr const wchar_t* kTemperatureUnits = L"Temperature Units";
constexpr const wchar_t* kTargetTemperature = L"Target Temperature";
constexpr const wchar_t* kTemperatureTolerance = L"Temperature Tolerance";
constexpr const wchar_t* kTemperatureOffset = L"Temperature Offset";
constexpr const wchar_t* kTemperatureCalibrated = L"Temperature Calibrated";
constexpr const wchar_t* kDefaultMethod = L"Default Method";
constexpr const wchar_t* kTubeType = L"Tube Type";
constexpr const wchar_t* kPreheatTemperature = L"Preheat Temperature";
// These keys belong to the parameters of the test methods, not to the bath's own table. Access to
// them depends on the preheat option bit.
constexpr const wchar_t* kPreheatKeys[] = {L"Preheat Type", L"Min Preheat Time", L"Max Preheat Time",
                                           L"Preheat Temperature Units", kPreheatTemperature};
// Both words are searched for as substrings, the first in a tube type's internal name and the
// second in a parameter key, so they match at any position.
constexpr const wchar_t* kVeltra = L"Veltra";
constexpr const wchar_t* kBPipe = L"BPipe";

constexpr std::uint16_t kDefaultTubeType = 1;
constexpr unsigned kTemperatureDecimals = 2;
constexpr double kTargetMinimum = 15, kTargetMaximum = 150;
// Main boards before this firmware control the bath only from 20 to 150 degrees.
constexpr double kFullTargetRangeFirmware = 1.08;
// Lowest and highest value as text, the form in which a parameter holds its acceptable values, so
// that it can be compared directly with the result of makeRealRange().
const std::vector<std::wstring> kNarrowTargetRange = {L"20", L"150"};

// Firmware versions of the bath at which parameters appear.
constexpr double kLastFirmwareWithoutCoolers = 1.08; // TE coolers hidden at or below
constexpr double kCoolersFirmware = 1.09;            // TE coolers shown at or above
constexpr double kLongTubeRecordFirmware = 1.05;     // 13-character tube serial above (the long record)
constexpr double kCupHeaterFirmware = 1.05;          // cup heater above
constexpr double kEndOfTrayPauseFirmware = 1.12;     // end-of-tray pause above
constexpr double kHighTubeTypesFirmware = 1.09;      // tube types above 4 at or above
constexpr double kVeltraTubesFirmware = 1.14;        // Veltra tubes at or above
constexpr std::uint16_t kLastEarlyTubeType = 4;
// The tube record's field: a number the instrument reports can always be sent back.
constexpr std::uint32_t kShortTubeSerialLength = 12;
constexpr std::uint32_t kLongTubeSerialLength = 13;

// Passed where the number of bulbs is unknown, so that a method model is built for all of them.
constexpr std::uint8_t kBulbsNotGiven = TLX60::MethodModel::kAllBulbs;

// Gives null for a method that has no parameters of its own, so callers test the result before
// using it. The returned pointer shares ownership with the method.
std::shared_ptr<ORVANTA_CMN::IConfigurable>
configurable(const std::shared_ptr<KV_COMMON::ITestMethod>& method) {
    return std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(method);
}

// Built once on first use and kept until the program ends, so the returned reference stays valid
// and comparisons inside loops do not create the description again.
const std::wstring& nullMethodName() {
    static const std::wstring name = KV_COMMON::NullMethod::methodDescription().name;
    return name;
}

// The methods a TLX62 bath offers besides the null method, in creation order.
using MethodFactory =
    std::shared_ptr<KV_COMMON::ITestMethod> (*)(std::shared_ptr<ORVANTA_CMN::IConfigurable>);
// Each factory takes the parameter model its method will work on; buildTestMethods() creates a
// separate one for each entry. A method added here is stored under the name in its own
// description.
constexpr MethodFactory kMethodFactories[] = {
    &KV_COMMON::CheckStandardMethod::create,  &KV_COMMON::BaseOilsMethod::create,
    &KV_COMMON::DieselFuelsMethod::create,    &KV_COMMON::FormulatedOilsMethod::create,
    &KV_COMMON::PetroleumWaxesMethod::create, &KV_COMMON::ResidualFuelsMethod::create,
    &KV_COMMON::GasOilsMethod::create,        &KV_COMMON::AdditivesMethod::create,
    &KV_COMMON::UserKV1Method::create,        &KV_COMMON::UserKV2Method::create,
    &KV_COMMON::UserKV3Method::create,        &KV_COMMON::UserKV4Method::create,
    &KV_COMMON::UserKV5Method::create,
};

// String ids come in pairs: nameId is the display name and the next id the longer description. For
// Target Temperature, 500 gives the name and 501 the description, so a new parameter needs two
// neighbouring strings.
ItemDescription describe(const wchar_t* key, unsigned nameId, const wchar_t* classification,
                         unsigned captionId) {
    return ItemDescription(classification, TLX60::LoadTLX60String(nameId + 1),
                           TLX60::LoadTLX60String(captionId), key, TLX60::LoadTLX60String(nameId));
}

// Does nothing when the parameter is null or does not hold a convertible double, since the cast
// then yields null. Callers can therefore pass the result of a lookup unchecked.
void assignTemperatureConverter(const std::shared_ptr<IConfigParameter>& parameter,
                                const std::shared_ptr<ORVANTA_CMN::TemperatureConverter>& converter) {
    if (auto* convertible = dynamic_cast<ORVANTA_CMN::IConvertible<double>*>(parameter.get()))
        convertible->assignConverter(converter);
}

} // namespace

// Only stores its sources; the parameters wait for initialize() because they depend on the
// firmware version. Either source may be empty, in which case the matching list of choices is
// empty too.
BathModel::BathModel(std::shared_ptr<KV_COMMON::IKVTubeTypeFactory> tubeTypes,
                     MethodDescriptionSource methods)
    : m_tubeTypes(std::move(tubeTypes)), m_methodDescriptions(std::move(methods)) {}

BathModel::~BathModel() = default;

// The order matters: the version is read while building, and the two later steps look up the
// parameters and methods that building has created. The lock is held throughout, so no other
// thread that takes it sees a table without converters. Locked methods of this class call others
// that lock again, so the mutex has to be re-entrant.
void BathModel::initialize(double firmwareVersion) {
    const Lock guard = lock();
    m_firmwareVersion = firmwareVersion;
    buildParameters();
    attachTemperatureConverters();
    linkTemperatureUnits();
}

double BathModel::firmwareVersion() const {
    const Lock guard = lock();
    return m_firmwareVersion;
}

// ---- Building ----

void BathModel::buildParameters() {
    addTemperatureParameters();
    addTubeParameters();
    TLX60::addWashParameters(parameterTable(), kFirstWashId, kDefaultWash);
    buildTestMethods();
}

// Fills ids 0 to 5. The units parameter is among them and must exist before converters are
// attached, as these are bound to it.
void BathModel::addTemperatureParameters() {
    ORVANTA_CMN::ConfigParameterMap& map = parameterTable();
    const auto d = [](const wchar_t* key, unsigned nameId) {
        return describe(key, nameId, kTemperature, kTemperatureCaptionId);
    };
    // Up to and including 1.08 the item gets level 3, above that level 0. isParameterShown()
    // applies a further test, since the firmware alone does not tell whether coolers are fitted.
    ORVANTA_CMN::AddBool(map, false, 0, d(kUseTECoolers, 508),
                         m_firmwareVersion <= kLastFirmwareWithoutCoolers ? UserAccessLevel3
                                                                          : UserAccessLevel0);
    ORVANTA_CMN::AddTemperatureUnits(map, ORVANTA_CMN::TemperatureCelsius, 1, d(kTemperatureUnits, 498),
                                     UserAccessLevel2);
    // The default of 20 lies inside both the full range of 15 to 150 and the narrow one of 20 to
    // 150, so it stays valid when isParameterShown() swaps the range.
    ORVANTA_CMN::AddDouble(map, 20.0, 2, d(kTargetTemperature, 500), L"%.2f", UserAccessLevel2,
                           TLX60::makeRealRange(kTemperatureDecimals, kTargetMinimum, kTargetMaximum),
                           UITypeRange);
    ORVANTA_CMN::AddDouble(map, 0.02, 3, d(kTemperatureTolerance, 502), L"%.2f", UserAccessLevel2,
                           TLX60::makeRealRange(kTemperatureDecimals, 0.01, 5.0), UITypeRange);
    ORVANTA_CMN::AddDouble(map, 0.0, 4, d(kTemperatureOffset, 504), L"%.3f", UserAccessLevel1, {},
                           UITypeRange);
    ORVANTA_CMN::AddBool(map, false, 5, d(kTemperatureCalibrated, 506), UserAccessLevel1);
}

// Fills ids 6 to 16. The firmware limits here are exclusive: version 1.05 still gets the
// 12-character serial and level 3 for the bucket heater, and only a later one gets 13 characters
// and level 2.
void BathModel::addTubeParameters() {
    ORVANTA_CMN::ConfigParameterMap& map = parameterTable();
    const auto d = [](const wchar_t* key, unsigned nameId) {
        return describe(key, nameId, kTube, kTubeCaptionId);
    };
    ORVANTA_CMN::AddWString(map, std::wstring(), 6, d(L"Tube SN", 730),
                            m_firmwareVersion > kLongTubeRecordFirmware ? kLongTubeSerialLength
                                                                         : kShortTubeSerialLength,
                            std::wstring(), UserAccessLevel2);
    TLX60::ModelItems::addTestMethodName(map, KV_COMMON::BaseOilsMethod::methodDescription().name,
                                         defaultMethodChoices(), 7, d(kDefaultMethod, 744), UserAccessLevel2);
    // The default type 1 is below the limit of 4 for early firmware, so the cut by type number in
    // tubeTypeChoices() never removes it.
    TLX60::ModelItems::addTubeTypeName(map, kDefaultTubeType, tubeTypeChoices(), 8, d(kTubeType, 746), L"%d",
                                       UserAccessLevel2);
    ORVANTA_CMN::AddUINT16(map, 0, 9, d(L"Bucket Heater Duty Cycle", 748), L"%d",
                           m_firmwareVersion > kCupHeaterFirmware ? UserAccessLevel2 : UserAccessLevel3,
                           TLX60::makeUInt16Range(100), UITypeRange);
    ORVANTA_CMN::AddBool(map, true, 10, d(L"End Of Tray Pause", 752),
                         m_firmwareVersion > kEndOfTrayPauseFirmware ? UserAccessLevel2 : UserAccessLevel3);
    const struct {
        const wchar_t* key;
        float value;
        unsigned nameId;
    } constants[] = {
        {L"B1 C Constant", 1.0f, 732}, {L"B1 E Constant", 0.0f, 734}, {L"B2 C Constant", 1.0f, 736},
        {L"B2 E Constant", 0.0f, 738}, {L"B3 C Constant", 1.0f, 740}, {L"B3 E Constant", 0.0f, 742},
    };
    // Counts up through the table above, from 11 for the first constant to 16 for the last. Adding
    // a row would run into the first wash id, 17, so that id would have to move as well.
    std::uint32_t id = 11;
    for (const auto& constant : constants)
        ORVANTA_CMN::AddFloat(map, constant.value, id++, d(constant.key, constant.nameId), L"%.5f",
                              UserAccessLevel1, {}, UITypeRange);
}

// Each method is stored under the name from its own description, which is the key that paths,
// method ids and the default method choice lead to. A second method with the same name would
// replace the first.
void BathModel::buildTestMethods() {
    const std::shared_ptr<KV_COMMON::ITestMethod> nullMethod = KV_COMMON::NullMethod::create();
    m_methods[nullMethod->description().name] = nullMethod;
    for (MethodFactory create : kMethodFactories) {
        // The methods share the bath's lock, so that method values written by a reply handler under
        // the bath's lock are never seen half written through the methods either.
        std::shared_ptr<KV_COMMON::ITestMethod> method =
            create(TLX60::MethodModel::create(m_firmwareVersion, kBulbsNotGiven, sharedMutex()));
        // std::move is only a cast here; the pointer is emptied inside the assignment, after the
        // name has been read for the key.
        m_methods[method->description().name] = std::move(method);
    }
}

// The null method is taken out because it must not be offered as a default. Without a description
// source the list is empty.
std::vector<ORVANTA_CMN::ActionDescription> BathModel::defaultMethodChoices() const {
    std::vector<ORVANTA_CMN::ActionDescription> choices;
    if (m_methodDescriptions)
        choices = m_methodDescriptions();
    const auto null = std::find_if(choices.begin(), choices.end(),
                                   [](const auto& choice) { return choice.name == nullMethodName(); });
    if (null != choices.end())
        choices.erase(null);
    return choices;
}

// Two cuts apply one after the other. Firmware 1.08 loses types numbered above 4 and any Veltra
// tube; 1.10 passes the first test but still loses the Veltra tubes; from 1.14 on nothing is
// removed.
std::vector<KV_COMMON::TubeTypeDescription> BathModel::tubeTypeChoices() const {
    std::vector<KV_COMMON::TubeTypeDescription> types;
    if (m_tubeTypes)
        m_tubeTypes->retrieveTubeTypeDescriptions(types);
    std::erase_if(types, [this](const KV_COMMON::TubeTypeDescription& type) {
        if (m_firmwareVersion < kHighTubeTypesFirmware && type.typeID() > kLastEarlyTubeType)
            return true;
        return m_firmwareVersion < kVeltraTubesFirmware &&
               type.internalName().find(kVeltra) != std::wstring::npos;
    });
    return types;
}

// Collects the live preheat and test temperature items of all methods, not copies, so that
// converters and links set on them act on the model itself. Methods without parameters and keys a
// method does not have are skipped, so the result holds no nulls.
std::vector<std::shared_ptr<IConfigParameter>> BathModel::methodTemperatures() const {
    std::vector<std::shared_ptr<IConfigParameter>> temperatures;
    for (const auto& [name, method] : m_methods) {
        const auto parameters = configurable(method);
        if (!parameters)
            continue;
        std::vector<std::wstring> keys = {kPreheatTemperature};
        for (std::uint32_t n = 1; n <= TLX60::MethodModel::kTestTemperatureCount; ++n)
            keys.push_back(TLX60::MethodModel::testTemperatureKey(n));
        for (const std::wstring& key : keys) {
            if (auto parameter = parameters->getConfigParameter(key, 0))
                temperatures.push_back(std::move(parameter));
        }
    }
    return temperatures;
}

// Readings and differences need separate converters because only readings shift with the zero
// point of the scale: 20 degrees Celsius is 68 Fahrenheit, while a tolerance of 0.02 Celsius is
// 0.036 Fahrenheit. The second argument tells the two apart. All of them follow the one units
// parameter of the bath, including those in the methods.
void BathModel::attachTemperatureConverters() {
    const std::shared_ptr<IConfigParameter> units = DataModelBase::getParameter(kTemperatureUnits);
    const auto temperature = std::make_shared<ORVANTA_CMN::TemperatureConverter>(units, false);
    assignTemperatureConverter(DataModelBase::getParameter(kTargetTemperature), temperature);
    for (const auto& parameter : methodTemperatures())
        assignTemperatureConverter(parameter, temperature);
    const auto difference = std::make_shared<ORVANTA_CMN::TemperatureConverter>(units, true);
    assignTemperatureConverter(DataModelBase::getParameter(kTemperatureTolerance), difference);
    assignTemperatureConverter(DataModelBase::getParameter(kTemperatureOffset), difference);
}

// Registers each item that depends on the units as a friend of the units parameter. The calibrated
// flag is linked too although it has no converter. The units item is used without a null check, so
// the parameters must have been built.
void BathModel::linkTemperatureUnits() {
    const std::shared_ptr<IConfigParameter> units = DataModelBase::getParameter(kTemperatureUnits);
    for (const wchar_t* key :
         {kTargetTemperature, kTemperatureOffset, kTemperatureTolerance, kTemperatureCalibrated})
        units->addFriend(DataModelBase::getParameter(key));
    for (const auto& parameter : methodTemperatures())
        units->addFriend(parameter);
}

// ---- Parameters ----

std::shared_ptr<IConfigParameter> BathModel::getParameter(const std::wstring& path) const {
    // A path that splits into two parts names a method and a key within it; anything else is a key
    // of the bath's own table. The result is the live item, so a change to it changes the model;
    // use getParameterCopy() for editing.
    std::vector<std::wstring> parts;
    if (TLX60::splitParameterPath(path, parts))
        return getMethodParameter(parts[0], parts[1]);
    return DataModelBase::getParameter(path);
}

// The lock covers both lookup and copying, so a value cannot change under the lock halfway
// through. An unknown path gives null, which must not reach giveOwnConverter(), as that reads the
// copy's description.
std::shared_ptr<IConfigParameter> BathModel::getParameterCopy(const std::wstring& path) const {
    const Lock guard = lock();
    std::shared_ptr<IConfigParameter> copy = TLX60::ModelItems::copyParameter(getParameter(path));
    if (copy)
        giveOwnConverter(copy, path);
    return copy;
}

// A copied item shares its source's converter; rebinding that one to a copied units parameter would
// convert the model's values by the copy's units too.
void BathModel::giveOwnConverter(const std::shared_ptr<IConfigParameter>& copy,
                                 const std::wstring& path) const {
    std::vector<std::wstring> parts;
    // The same key can mean different things in the two places, so every test below also asks
    // whether the path led into a method.
    const bool inMethod = TLX60::splitParameterPath(path, parts);
    const std::wstring& key = copy->itemDescription().key;
    const std::shared_ptr<IConfigParameter> units = DataModelBase::getParameter(kTemperatureUnits);
    bool temperature = key == (inMethod ? kPreheatTemperature : kTargetTemperature);
    // Runs only for a method's parameter that was not already recognised as the preheat
    // temperature, and stops at the first matching key.
    for (std::uint32_t n = 1; inMethod && !temperature && n <= TLX60::MethodModel::kTestTemperatureCount; ++n)
        temperature = key == TLX60::MethodModel::testTemperatureKey(n);
    if (temperature) {
        // The new converter is still bound to the model's units parameter. What the copy gains is
        // a converter object of its own, which can be rebound without touching the source.
        assignTemperatureConverter(copy, std::make_shared<ORVANTA_CMN::TemperatureConverter>(units, false));
    } else if (!inMethod && (key == kTemperatureTolerance || key == kTemperatureOffset)) {
        assignTemperatureConverter(copy, std::make_shared<ORVANTA_CMN::TemperatureConverter>(units, true));
    } else if (inMethod && TLX60::MethodModel::isSoakTime(key)) {
        // Soak times follow the time units of their own method, not a setting of the bath, so the
        // units item is fetched from the method named in the path. Seconds are passed as the base
        // unit.
        if (auto* convertible = dynamic_cast<ORVANTA_CMN::IConvertible<std::uint32_t>*>(copy.get()))
            convertible->assignConverter(std::make_shared<ORVANTA_CMN::TimeConverter<std::uint32_t>>(
                getMethodParameter(parts[0], TLX60::MethodModel::kSoakTimeUnits), ORVANTA_CMN::TimeSeconds));
    }
}

// Returns null alike for an unknown method, a method without parameters and, through the method's
// own lookup, possibly an unknown key, so callers need only one check.
std::shared_ptr<IConfigParameter> BathModel::getMethodParameter(const std::wstring& methodName,
                                                                const std::wstring& key) const {
    const Lock guard = lock();
    const auto found = m_methods.find(methodName);
    if (found == m_methods.end())
        return nullptr;
    const auto parameters = configurable(found->second);
    return parameters ? parameters->getConfigParameter(key, 0) : nullptr;
}

// The classification is tried in three ways, and the first that fits decides: a path into a
// method, a request for a list of methods, or a plain classification of the bath's own table.
// Results are appended, so entries already in the vector stay.
void BathModel::configParameters(std::vector<ItemDescription>& out, const std::wstring& classification,
                                 UserAccessLevel level) const {
    const Lock guard = lock();
    std::vector<std::wstring> parts;
    if (TLX60::splitParameterPath(classification, parts)) {
        const auto found = m_methods.find(parts[0]);
        if (found == m_methods.end())
            return;
        const auto parameters = configurable(found->second);
        if (!parameters)
            return;
        std::vector<ItemDescription> listed;
        parameters->configParameters(listed, parts[1], level, 0);
        // Asked once before the loop, because each call creates a tube type object. For Veltra
        // tubes the method's BPipe items are left out, the same rule isParameterShown() applies to
        // the bath's own items.
        const bool veltra = isVeltraTube();
        for (ItemDescription& item : listed) {
            if (!(veltra && item.key.find(kBPipe) != std::wstring::npos))
                out.push_back(std::move(item));
        }
        return;
    }
    if (TLX60::splitMethodList(classification, parts)) {
        listMethods(out, parts);
        return;
    }
    for (const auto& parameter : selectParameters(classification, level)) {
        if (isParameterShown(*parameter))
            out.push_back(parameter->itemDescription());
    }
}

// An empty token list yields every method. With only the user-definable token, the user methods
// are listed and the null method only if its include token is there too. With only the
// non-user-definable token, the user methods drop out. The remove token alone lists everything
// except the null method.
void BathModel::listMethods(std::vector<ItemDescription>& out,
                            const std::vector<std::wstring>& tokens) const {
    const auto has = [&](const std::wstring& token) {
        return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
    };
    const bool userDefinable = has(KV_COMMON::USER_DEFINABLE_METHODS);
    const bool nonUserDefinable = has(KV_COMMON::NON_USER_DEFINABLE_METHODS);
    const bool includeNull = has(KV_COMMON::INCLUDE_NULL_METHOD);
    const bool removeNull = has(KV_COMMON::REMOVE_NULL_METHOD);
    for (const auto& [name, method] : m_methods) {
        const bool isNull = name == nullMethodName();
        const bool isUser = method->isUserDefinable();
        bool listed = tokens.empty() || (userDefinable && isUser) || (!userDefinable && !isUser) ||
                      (!nonUserDefinable && isUser) || (includeNull && isNull) ||
                      (nonUserDefinable && isNull && !isUser);
        // Comes after the selection so that removing wins even when the include token is present
        // as well.
        if (removeNull && isNull)
            listed = false;
        if (!listed)
            continue;
        const ORVANTA_CMN::ActionDescription& description = method->description();
        out.push_back(ItemDescription(std::wstring(), description.description, std::wstring(), name,
                                      description.displayName));
    }
}

// Besides answering, this brings the acceptable range of the target temperature up to date on the
// item itself, so the range a caller sees is refreshed when the parameters are listed.
bool BathModel::isParameterShown(IConfigParameter& parameter) const {
    const Lock guard = lock();
    const std::wstring& key = parameter.itemDescription().key;
    if (key == kTargetTemperature) {
        // Follows the main board as it is now: a board replaced by a newer one widens the range again.
        std::vector<std::wstring> range =
            microBoardFirmwareVersion(0) < kFullTargetRangeFirmware
                ? kNarrowTargetRange
                : TLX60::makeRealRange(kTemperatureDecimals, kTargetMinimum, kTargetMaximum);
        // The range is written only when it differs, so repeated listings leave an up-to-date item
        // untouched.
        if (auto* item = dynamic_cast<ORVANTA_CMN::DataParameter*>(&parameter);
            item && item->acceptableValues() != range)
            item->setAcceptableValues(range);
    }
    // Both conditions must hold: firmware 1.09 without the option bit hides the item, and so does
    // the bit with firmware 1.08.
    if (key == kUseTECoolers && !(m_firmwareVersion >= kCoolersFirmware && (m_options & kCoolersInstalled)))
        return false;
    if (key.find(kBPipe) != std::wstring::npos && isVeltraTube())
        return false;
    return true;
}

bool BathModel::isPreheatParameter(const std::wstring& key) {
    return std::find(std::begin(kPreheatKeys), std::end(kPreheatKeys), key) != std::end(kPreheatKeys);
}

// Access is only tightened here. With the preheat option present the level is left as it was, so
// calling this again after the option appears does not undo an earlier restriction.
void BathModel::restrictPreheatParameter(IConfigParameter& parameter) const {
    const Lock guard = lock();
    if (isPreheatParameter(parameter.itemDescription().key) && !(m_options & kPreheatInstalled))
        parameter.setUserAccessLevel(UserAccessLevel3);
}

// ---- Test methods ----

std::shared_ptr<KV_COMMON::ITestMethod> BathModel::getTestMethod(std::uint16_t methodId) const {
    // The id is first turned into a name, since the map knows methods only by name. An id that
    // leads to no stored method gives null.
    const Lock guard = lock();
    const auto found = m_methods.find(KV_COMMON::MethodIDAssociations::getMethodName(methodId));
    return found == m_methods.end() ? nullptr : found->second;
}

// Unlike the lookup by id, an unknown name throws std::out_of_range instead of giving null, so the
// caller must pass a name that exists.
std::shared_ptr<KV_COMMON::ITestMethod> BathModel::getTestMethodByName(const std::wstring& name) const {
    const Lock guard = lock();
    return m_methods.at(name);
}

// Builds a separate method for editing: a new model for the present tube, then boards, converters
// and finally the values of the stored method. The caller's description is used for the copy,
// while the user-definable flag comes from the stored method. An unknown name gives null.
std::shared_ptr<KV_COMMON::ITestMethod>
BathModel::getTestMethodCopy(const ORVANTA_CMN::ActionDescription& description) const {
    const Lock guard = lock();
    const auto found = m_methods.find(description.name);
    if (found == m_methods.end())
        return nullptr;
    const std::shared_ptr<KV_COMMON::ITestMethod>& method = found->second;

    // A tube of unknown type has no sensors: the copy then lists the parameters of every bulb.
    const std::uint8_t sensors = numTubeSensors();
    // The bulb count passed on is one less than the sensor count, so a tube with three sensors
    // gives 2. The bath's mutex is not handed over, in contrast to the models made in
    // buildTestMethods().
    const auto model = TLX60::MethodModel::create(m_firmwareVersion,
                                                  sensors > 0 ? std::uint8_t(sensors - 1) : kBulbsNotGiven);
    // The new model has received no board data yet, so it is given the boards known so far, as
    // appendMicroBoard() does for the stored methods.
    for (const auto& board : m_microBoards)
        model->addMicroBoard(board->boardName(), board);
    // Attached before the values are copied as text, and bound to the same units parameter as the
    // source's converter, so both sides treat a temperature in the same unit.
    const auto converter = std::make_shared<ORVANTA_CMN::TemperatureConverter>(
        DataModelBase::getParameter(kTemperatureUnits), false);
    assignTemperatureConverter(model->getConfigParameter(kPreheatTemperature, 0), converter);
    for (std::uint32_t n = 1; n <= TLX60::MethodModel::kTestTemperatureCount; ++n)
        assignTemperatureConverter(model->getConfigParameter(TLX60::MethodModel::testTemperatureKey(n), 0),
                                   converter);

    const auto copy =
        std::make_shared<KV_COMMON::KVTestMethod>(description, model, method->isUserDefinable());
    const auto source = configurable(method);
    if (!source)
        return copy;
    std::vector<ItemDescription> listed;
    // Asks with an empty classification and level 3, rather than the level of some user, so that
    // restricted parameters are carried over too.
    source->configParameters(listed, std::wstring(), UserAccessLevel3, 0);
    for (const ItemDescription& item : listed) {
        if (const auto parameter = copy->getConfigParameter(item.key, 0))
            restrictPreheatParameter(*parameter);
        if (const auto value = source->getConfigParameter(item.key, 0))
            copy->setParameterValue(item.key, value->toString(std::wstring()));
    }
    return copy;
}

// Passes an empty name and description to each user-definable method. The map's name is turned
// into an id and back into a name on the way, which works for methods known to
// MethodIDAssociations.
void BathModel::resetMethodUserInfo() {
    const Lock guard = lock();
    for (const auto& [name, method] : m_methods) {
        if (method->isUserDefinable())
            setMethodUserInfo(std::wstring(), KV_COMMON::MethodIDAssociations::getMethodID(name),
                              std::wstring());
    }
}

// Ignored for unknown ids and for methods that are not user-definable, so built-in methods keep
// their texts. The method's internal name never changes; only the shown texts do, which keeps map
// keys and the default method valid.
void BathModel::setMethodUserInfo(const std::wstring& name, std::uint16_t methodId,
                                  const std::wstring& description) {
    const Lock guard = lock();
    const std::shared_ptr<KV_COMMON::ITestMethod> method = getTestMethod(methodId);
    if (!method || !method->isUserDefinable())
        return;
    if (auto* recipient = dynamic_cast<KV_COMMON::IMethodUserInfoRecipient*>(method.get()))
        recipient->addMethodUserInfo(name, description);
    // Read after the method has taken the new texts, so an empty name falls back to what the
    // method now reports. The name decides for both texts: with an empty name the given
    // description is not used for the default method choice either.
    const ORVANTA_CMN::ActionDescription& now = method->description();
    TLX60::ModelItems::modifyTestMethodName(DataModelBase::getParameter(kDefaultMethod), now.name,
                                            name.empty() ? now.displayName : name,
                                            name.empty() ? now.description : description);
}

KV_COMMON::MethodUserInfo BathModel::getMethodUserInfo(std::uint16_t methodId) const {
    const Lock guard = lock();
    const std::shared_ptr<KV_COMMON::ITestMethod> method = getTestMethod(methodId);
    if (!method)
        return {};
    return {method->description().displayName, method->description().description};
}

// ---- Boards, tube and temperatures ----

void BathModel::addMicroBoard(std::uint16_t kind, std::uint16_t revision, std::uint16_t firmwareVersion,
                              std::uint16_t options) {
    const Lock guard = lock();
    appendMicroBoard(std::make_shared<const TLX60::MicroBoardInfo>(kind, revision, firmwareVersion, options));
}

// Clearing and refilling happen under one lock, so a reader never finds a half-filled list. Null
// entries are skipped and leave no gap: a board following one moves up a place, which matters
// because index 0 is read as the main board.
void BathModel::replaceMicroBoards(const std::vector<std::shared_ptr<const TLX60::MicroBoardInfo>>& boards) {
    const Lock guard = lock();
    m_microBoards.clear();
    for (const auto& board : boards) {
        if (board)
            appendMicroBoard(board);
    }
}

// Expects the lock to be held and a board that is not null, since its name is read here. The board
// is copied into the list rather than moved, because the loop still needs it for the methods.
void BathModel::appendMicroBoard(std::shared_ptr<const TLX60::MicroBoardInfo> board) {
    m_microBoards.push_back(board);
    for (const auto& [name, method] : m_methods) {
        if (name == nullMethodName())
            continue;
        auto* accessor = dynamic_cast<ORVANTA_CMN::IChildAccessor*>(method.get());
        if (!accessor)
            continue;
        try {
            // The parameter model sits behind the method as its child with the empty name. Casting
            // its address gives null when it takes no firmware data, and the catch covers a child
            // that cannot be retrieved as asked.
            if (auto* client =
                    dynamic_cast<TLX60::IFirmwareVersionClient*>(&accessor->retrieveChild(std::wstring())))
                client->addMicroBoard(board->boardName(), board);
        } catch (const std::bad_cast&) {
            // A method whose parameters take no board data.
        }
    }
}

void BathModel::clearMicroBoards() {
    const Lock guard = lock();
    m_microBoards.clear();
}

std::shared_ptr<const TLX60::MicroBoardInfo> BathModel::getMicroBoardInfo(std::size_t index) const {
    const Lock guard = lock();
    return index < m_microBoards.size() ? m_microBoards[index] : nullptr;
}

// A missing board counts as version 0.0, older than any limit it is compared with, so features
// stay restricted until the board is known. The shared pointer keeps the board alive even if the
// list is cleared meanwhile.
double BathModel::microBoardFirmwareVersion(std::size_t index) const {
    const auto board = getMicroBoardInfo(index);
    return board ? board->firmwareVersionNumber() : 0.0;
}

// Creates a new object from the current Tube Type value on each call, so a changed setting takes
// effect at once. Null means that the item or the factory is missing, or that the factory returned
// none.
std::shared_ptr<KV_COMMON::ITubeType> BathModel::tubeType() const {
    const Lock guard = lock();
    // The raw pointer outlives the temporary shared pointer it comes from, so it relies on the
    // parameter table keeping the item.
    const auto* item =
        dynamic_cast<const ORVANTA_CMN::UINT16DataItem*>(DataModelBase::getParameter(kTubeType).get());
    if (!item || !m_tubeTypes)
        return nullptr;
    return m_tubeTypes->createTubeType(item->getValue());
}

// Zero stands for an unknown tube. getTestMethodCopy() depends on this to tell it from a real
// count before subtracting one.
std::uint8_t BathModel::numTubeSensors() const {
    const auto type = tubeType();
    return type ? type->numTubeSensors() : 0;
}

KV_COMMON::TubeSensorType BathModel::sensorType() const {
    const auto type = tubeType();
    return type ? type->sensorType() : KV_COMMON::TubeSensor15KThermal;
}

// An unknown tube counts as not Veltra, so BPipe parameters stay visible when the type cannot be
// determined.
bool BathModel::isVeltraTube() const {
    const auto type = tubeType();
    return type && type->description().internalName().find(kVeltra) != std::wstring::npos;
}

// Temperatures and units are read under one lock, so the pair belongs together. The values are
// handed out as stored, without conversion, and Celsius is reported if the units item cannot be
// read.
ORVANTA_CMN::TemperatureUnits BathModel::availableTemperatures(std::vector<double>& temperatures) const {
    const Lock guard = lock();
    temperatures = m_testTemperatures;
    const auto* units = dynamic_cast<const ORVANTA_CMN::UINT16DataItem*>(
        DataModelBase::getParameter(kTemperatureUnits).get());
    return units ? ORVANTA_CMN::TemperatureUnits(units->getValue()) : ORVANTA_CMN::TemperatureCelsius;
}

std::uint16_t BathModel::options() const {
    const Lock guard = lock();
    return m_options;
}

// The bits are looked at when parameters are listed or a method is copied, so a change shows at
// the next such call. Copies already handed out keep the access levels they were given.
void BathModel::setOptions(std::uint16_t options) {
    const Lock guard = lock();
    m_options = options;
}

std::vector<double> BathModel::testTemperatures() const {
    const Lock guard = lock();
    return m_testTemperatures;
}

void BathModel::setTestTemperatures(std::vector<double> temperatures) {
    const Lock guard = lock();
    m_testTemperatures = std::move(temperatures);
}

} // namespace TLX_62
