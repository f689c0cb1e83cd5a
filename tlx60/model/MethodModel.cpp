/*
 * Keeps the parameters of one test method and fits them to the tube and the micro boards. The
 * constructor fills the table in one go: test, wash, restricted and drop criteria values, then the
 * test temperatures, and last the converter that ties the soak times to their units. Board records
 * arrive later through addMicroBoard, which only stores them; configParameters applies them to a
 * parameter just before listing it. A parameter fetched by key therefore shows the range and texts
 * from the last time board data was applied to it.
 */
#include "tlx60/model/MethodModel.h"

#include "framework/NumericDataItems.h"
#include "kincore/DCModeDataItem.h"
#include "kincore/KVDropCriteria.h"
#include "platform/system/UserNumbers.h"
#include "tlx60/model/MicroBoardInfo.h"
#include "tlx60/model/ModelItems.h"
#include "tlx60/model/ParameterRanges.h"
#include "tlx60/model/TimeConverter.h"
#include "tlx60/model/WashParameters.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/StringUtilities.h"

#include <algorithm>
#include <locale>
#include <map>
#include <sstream>
#include <utility>

namespace TLX60 {

namespace {

using ORVANTA_CMN::ItemDescription;
using ORVANTA_CMN::UITypeRange;
using ORVANTA_CMN::UserAccessLevel0;
using ORVANTA_CMN::UserAccessLevel2;
using ORVANTA_CMN::UserAccessLevel3;

constexpr const wchar_t* kTest = L"Test";
constexpr const wchar_t* kWash = L"Wash";
constexpr const wchar_t* kRestricted = L"Restricted";
constexpr const wchar_t* kTestTemps = L"Test Temps";
constexpr unsigned kTestCaptionId = 5002;
constexpr unsigned kRestrictedCaptionId = 5004;
constexpr unsigned kTestTempsCaptionId = 5007;
constexpr unsigned kTestTempNameId = 820;

// Ids set the listing order, so the groups occupy separate blocks: test values 100 to 110, wash
// values from 111, restricted values 135 to 146, drop criteria 147 to 154, test temperatures from
// 155. The wash parameters have room for 24 ids, 111 to 134, before they would run into the
// restricted block.
constexpr std::uint32_t kFirstWashId = 111;
constexpr std::uint32_t kFirstTestTempId = 155;

constexpr const wchar_t* kSoakTimes[] = {L"B1 Soak Time", L"B2 Soak Time", L"B3 Soak Time"};
constexpr const wchar_t* kPreheatTemperature = L"Preheat Temperature";
// Preheat for the maximum time is not offered by the TLX62.
constexpr std::uint16_t kPreheatForMaximumTime = 3;

// Below this firmware the instrument does not use the sample draw delay.
constexpr double kSampleDrawDelayFirmware = 1.03;
// Above this main board firmware the overdraws are percentages of the sample fill time.
constexpr double kOverdrawPercentFirmware = 1.14;
// Motor control boards of revisions before this one cannot preheat outside 40 to 125 degrees.
constexpr const wchar_t* kFullPreheatRangeRevision = L" E";
constexpr double kPreheatMinimum = 0, kPreheatMaximum = 225;
constexpr double kNarrowPreheatMinimum = 40, kNarrowPreheatMaximum = 125;
constexpr unsigned kTemperatureDecimals = 2;

// The two readings of one overdraw value, as a time or as a percentage, with the string id of the
// name for each. As in describe, the description is the string after the name: for "B1 Overdraw
// Time" 710 and 711 as a time, 724 and 725 as a percentage.
struct Overdraw {
    const wchar_t* key;
    unsigned timeNameId;
    unsigned percentNameId;
    std::uint8_t timeMaximum;
};
constexpr Overdraw kOverdraws[] = {
    {L"B1 Overdraw Time", 710, 724, 100},
    {L"B2 Overdraw Time", 712, 726, 60},
    {L"B3 Overdraw Time", 714, 728, 60},
};
constexpr std::uint8_t kOverdrawPercentMaximum = 200;

// Bulbs a tube must have for the parameter to be listed; keys not named need none in particular.
const std::map<std::wstring, std::uint8_t>& bulbRequirements() {
    // Built once on first use and only read afterwards. A parameter is left out when its number
    // here exceeds the tube's bulbs: with 2 bulbs the B2 soak, wash, overdraw and drain entries
    // are listed, but the B3 entries and "Min B2 Fill Time", which needs 3, are not. A new
    // parameter that depends on a certain bulb needs an entry, or it is listed whatever the tube.
    static const std::map<std::wstring, std::uint8_t> requirements = {
        {L"B2 Soak Time", 2},        {L"B2 Solvent A Washes", 2}, {L"B2 Solvent B Washes", 2},
        {L"B2 Solvent C Washes", 2}, {L"B2 Overdraw Time", 2},    {L"B2 Vent Drain Time", 2},
        {L"B3 Soak Time", 3},        {L"B3 Solvent A Washes", 3}, {L"B3 Solvent B Washes", 3},
        {L"B3 Solvent C Washes", 3}, {L"B3 Overdraw Time", 3},    {L"B3 Vent Drain Time", 3},
        {L"Min B2 Fill Time", 3},
    };
    return requirements;
}

ItemDescription describe(const std::wstring& key, unsigned nameId, const std::wstring& classification,
                         const std::wstring& caption) {
    return ItemDescription(classification, LoadTLX60String(nameId + 1), caption, key,
                           LoadTLX60String(nameId));
}

void setRange(ORVANTA_CMN::IConfigParameter& parameter, const std::vector<std::wstring>& range) {
    // Parameters of another type are left alone, and an unchanged range is not written again, as
    // this can run on every listing.
    if (auto* item = dynamic_cast<ORVANTA_CMN::DataParameter*>(&parameter);
        item && item->acceptableValues() != range)
        item->setAcceptableValues(range);
}

} // namespace

MethodModel::MethodModel() : MethodModel(0.0, kAllBulbs) {}

MethodModel::MethodModel(double firmwareVersion, std::uint8_t numBulbs)
    : MethodModel(firmwareVersion, numBulbs, nullptr) {}

// The base takes the mutex first, because buildParameters locks it; a null mutex leaves the model
// with a lock of its own. The version must also be set by then, as it decides an access level
// while the table is built.
MethodModel::MethodModel(double firmwareVersion, std::uint8_t numBulbs,
                         std::shared_ptr<std::recursive_mutex> mutex)
    : DataModelBase(std::move(mutex)), m_firmwareVersion(firmwareVersion), m_numBulbs(numBulbs) {
    buildParameters();
}

MethodModel::~MethodModel() = default;

std::shared_ptr<MethodModel> MethodModel::create(double firmwareVersion, std::uint8_t numBulbs) {
    return std::make_shared<MethodModel>(firmwareVersion, numBulbs);
}

std::shared_ptr<MethodModel> MethodModel::create(double firmwareVersion, std::uint8_t numBulbs,
                                                 std::shared_ptr<std::recursive_mutex> mutex) {
    return std::make_shared<MethodModel>(firmwareVersion, numBulbs, std::move(mutex));
}

std::wstring MethodModel::testTemperatureKey(std::uint32_t n) {
    std::wstring key;
    // The classic locale keeps the key the same whatever the user's number settings are: 1 gives
    // "Test Temp 1".
    HVXCMN::FormatStringW(key, L"Test Temp %d", &std::locale::classic(), n);
    return key;
}

bool MethodModel::isSoakTime(const std::wstring& key) {
    return std::find(std::begin(kSoakTimes), std::end(kSoakTimes), key) != std::end(kSoakTimes);
}

// attachSoakTimeConverter has to follow addTestParameters, because it looks up the units and soak
// times that step puts in the table. The order of the other steps does not shape the listings,
// which go by id.
void MethodModel::buildParameters() {
    const Lock guard = lock();
    addTestParameters();
    addWashParameters(parameterTable(), kFirstWashId, kWash);
    addRestrictedParameters();
    addDropCriteriaParameters();
    addTestTemperatures();
    attachSoakTimeConverter();
}

void MethodModel::addTestParameters() {
    ORVANTA_CMN::ConfigParameterMap& map = parameterTable();
    const std::wstring caption = LoadTLX60String(kTestCaptionId);
    const auto d = [&](const wchar_t* key, unsigned nameId) { return describe(key, nameId, kTest, caption); };
    const std::vector<std::wstring> soakRange = makeUInt16Range(5000);
    const std::vector<std::wstring> preheatTimeRange = makeUInt16Range(5000);

    ORVANTA_CMN::AddBool(map, false, 100, d(L"Wet Tube", 570), UserAccessLevel0);
    ORVANTA_CMN::AddTimeUnits(map, ORVANTA_CMN::TimeSeconds, 101, d(kSoakTimeUnits, 578), UserAccessLevel2);
    ORVANTA_CMN::AddUINT32(map, 120, 102, d(kSoakTimes[0], 572), L"%d", UserAccessLevel2, soakRange,
                           UITypeRange);
    ORVANTA_CMN::AddUINT32(map, 120, 103, d(kSoakTimes[1], 574), L"%d", UserAccessLevel2, soakRange,
                           UITypeRange);
    ORVANTA_CMN::AddUINT32(map, 150, 104, d(kSoakTimes[2], 576), L"%d", UserAccessLevel2, soakRange,
                           UITypeRange);
    ModelItems::addPreheatType(map, 0, 105, d(L"Preheat Type", 586), UserAccessLevel2,
                               {kPreheatForMaximumTime});
    ORVANTA_CMN::AddUINT16(map, 0, 106, d(L"Min Preheat Time", 580), L"%d", UserAccessLevel2,
                           preheatTimeRange, UITypeRange);
    ORVANTA_CMN::AddUINT16(map, 0, 107, d(L"Max Preheat Time", 582), L"%d", UserAccessLevel3,
                           preheatTimeRange, UITypeRange);
    ORVANTA_CMN::AddTemperatureUnits(map, ORVANTA_CMN::TemperatureCelsius, 108,
                                     d(L"Preheat Temperature Units", 402), UserAccessLevel3);
    // Starts with the wide range; applyBoardData narrows it at listing time when the motor control
    // board calls for it.
    ORVANTA_CMN::AddDouble(map, 0.0, 109, d(kPreheatTemperature, 584), L"%.2f", UserAccessLevel2,
                           makeRealRange(kTemperatureDecimals, kPreheatMinimum, kPreheatMaximum),
                           UITypeRange);
    ORVANTA_CMN::AddUINT16(map, 0, 110, d(L"Preheat Cresent Duty Cycle", 590), L"%d", UserAccessLevel3,
                           makeUInt16Range(100), UITypeRange);
}

void MethodModel::addRestrictedParameters() {
    ORVANTA_CMN::ConfigParameterMap& map = parameterTable();
    const std::wstring caption = LoadTLX60String(kRestrictedCaptionId);
    const auto d = [&](const wchar_t* key, unsigned nameId) {
        return describe(key, nameId, kRestricted, caption);
    };
    const auto add16 = [&](const wchar_t* key, std::uint16_t value, std::uint32_t id, unsigned nameId,
                           std::uint16_t maximum) {
        ORVANTA_CMN::AddUINT16(map, value, id, d(key, nameId), L"%d", UserAccessLevel2,
                               makeUInt16Range(maximum), UITypeRange);
    };
    const auto add8 = [&](const wchar_t* key, std::uint8_t value, std::uint32_t id, unsigned nameId,
                          std::uint8_t maximum, ORVANTA_CMN::UserAccessLevel level) {
        ORVANTA_CMN::AddUINT8(map, value, id, d(key, nameId), L"%d", level, makeUInt8Range(0, maximum),
                              UITypeRange);
    };

    add16(L"Max B1 Fill Time", 200, 135, 700, 600);
    // The default of 40 is 4 seconds and the maximum of 120 is 12 seconds; the next entry's
    // maximum of 600 is 60 seconds.
    add16(L"Min B1 Select Time", 40, 136, 702, 120); // tenths of a second
    add16(L"Min B2 Fill Time", 0, 137, 704, 600);    // tenths of a second
    add16(L"Max Bulb Empty Time", 450, 138, 706, 3600);
    add8(L"Max Tube Empty Time", 0, 139, 708, 100, UserAccessLevel2); // percent
    add8(kOverdraws[0].key, 12, 140, kOverdraws[0].timeNameId, kOverdraws[0].timeMaximum, UserAccessLevel2);
    add8(kOverdraws[1].key, 6, 141, kOverdraws[1].timeNameId, kOverdraws[1].timeMaximum, UserAccessLevel2);
    add8(kOverdraws[2].key, 1, 142, kOverdraws[2].timeNameId, kOverdraws[2].timeMaximum, UserAccessLevel2);
    // Firmware 1.02 puts the delay at level 3, out of listings for level 2, while 1.03 itself
    // already gets level 2. This is decided once, when the table is built.
    add8(L"Sample Draw Delay", 5, 143, 716, 255,
         m_firmwareVersion < kSampleDrawDelayFirmware ? UserAccessLevel3 : UserAccessLevel2);
    add8(L"B1 Vent Drain Time", 0, 144, 718, 255, UserAccessLevel2);
    add8(L"B2 Vent Drain Time", 0, 145, 720, 255, UserAccessLevel2);
    add8(L"B3 Vent Drain Time", 0, 146, 722, 255, UserAccessLevel2);
}

void MethodModel::addDropCriteriaParameters() {
    // Plain items with the texts and defaults of a default set; they keep no link to a set.
    const KV_COMMON::KVDropCriteria criteria;
    // The lambda returns the description by value, so it does not depend on how long the parameter
    // or the criteria set lives. The key has to exist in the set, since the result is used without
    // a check.
    const auto described = [&](const wchar_t* key) {
        return criteria.getConfigParameter(key, 0)->itemDescription();
    };
    ORVANTA_CMN::ConfigParameterMap& map = parameterTable();
    constexpr unsigned kDifferenceDecimals = 3;

    ORVANTA_CMN::AddUINT8(map, std::uint8_t(criteria.maxDeterminations()), 147,
                          described(L"Max Determinations"), L"%u", UserAccessLevel2, makeUInt8Range(1, 20),
                          UITypeRange);
    ORVANTA_CMN::AddUINT8(map, criteria.requiredDeterminations(), 148, described(L"Required Determinations"),
                          L"%u", UserAccessLevel2, makeUInt8Range(1, 4), UITypeRange);
    ORVANTA_CMN::AddDouble(map, criteria.maxPercentDiff(), 149, described(L"Max Percent Diff"), L"%.3f",
                           UserAccessLevel2, makeRealRange(kDifferenceDecimals, 0, 50), UITypeRange);
    ORVANTA_CMN::AddDouble(map, criteria.maxTime(), 150, described(L"Max Time Diff"), L"%.3f",
                           UserAccessLevel2, makeRealRange(kDifferenceDecimals, 0, 200), UITypeRange);
    KV_COMMON::AddDCMode(map, criteria.mode(), 151, described(L"Drop Criteria Mode"), UserAccessLevel2);
    ORVANTA_CMN::AddBool(map, criteria.usePercentDiff(), 152, described(L"Use Percent Diff"),
                         UserAccessLevel2);
    ORVANTA_CMN::AddBool(map, criteria.useTime(), 153, described(L"Use Time Diff"), UserAccessLevel2);
    ORVANTA_CMN::AddBool(map, criteria.useEither(), 154, described(L"Use Either"), UserAccessLevel2);
}

void MethodModel::addTestTemperatures() {
    const std::wstring caption = LoadTLX60String(kTestTempsCaptionId);
    const std::wstring description = LoadTLX60String(kTestTempNameId + 1);
    const std::wstring nameFormat = LoadTLX60String(kTestTempNameId);
    const std::locale userLocale = platform::numbers::userLocale();
    for (std::uint32_t n = 1; n <= kTestTemperatureCount; ++n) {
        std::wstring name;
        HVXCMN::FormatStringW(name, nameFormat, &userLocale, n);
        // Slot numbers start at 1, so n = 1 takes id 155 and n = 2 takes 156. Each slot holds
        // kNoTestTemperature until a value is set. The format gives 18 significant digits, enough
        // for a double to survive the way through text unchanged.
        ORVANTA_CMN::AddDouble(parameterTable(), kNoTestTemperature, kFirstTestTempId + n - 1,
                               ItemDescription(kTestTemps, description, caption, testTemperatureKey(n), name),
                               L"%.17e", UserAccessLevel0, {}, ORVANTA_CMN::UITypeList);
    }
}

void MethodModel::attachSoakTimeConverter() {
    const std::shared_ptr<ORVANTA_CMN::IConfigParameter> units = parameterTable().at(kSoakTimeUnits);
    // One converter, built on the single units parameter, serves the soak times together, so they
    // share one choice of units.
    const auto converter =
        std::make_shared<ORVANTA_CMN::TimeConverter<std::uint32_t>>(units, ORVANTA_CMN::TimeSeconds);
    for (const wchar_t* key : kSoakTimes) {
        const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& soakTime = parameterTable().at(key);
        if (auto* convertible = dynamic_cast<ORVANTA_CMN::IConvertible<std::uint32_t>*>(soakTime.get()))
            convertible->assignConverter(converter);
        units->addFriend(soakTime);
    }
}

void MethodModel::classifications(std::vector<std::wstring>& out) const {
    std::vector<ItemDescription> listed;
    // A classification appears only if a parameter of it passes the listing's filters, so
    // "Miscellaneous" is never added. Being a listing, this also applies board data to the
    // parameters.
    configParameters(listed, std::wstring(), UserAccessLevel3, 0);
    for (const ItemDescription& item : listed) {
        // Names already in out, even from before the call, are not repeated; new ones follow the
        // ascending ids of their first listed parameter.
        if (!item.classification.empty() &&
            std::find(out.begin(), out.end(), item.classification) == out.end())
            out.push_back(item.classification);
    }
}

// The last argument is ignored: the number of bulbs is the one given at construction.
void MethodModel::configParameters(std::vector<ItemDescription>& out, const std::wstring& classification,
                                   ORVANTA_CMN::UserAccessLevel level, std::uint8_t) const {
    // Asked for by name, selectParameters would return this group, so it is stopped here; an empty
    // classification leaves it out by itself.
    if (classification == kMiscellaneous)
        return;
    const Lock guard = lock();
    for (const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& parameter :
         selectParameters(classification, level)) {
        const auto required = bulbRequirements().find(parameter->itemDescription().key);
        if (required != bulbRequirements().end() && required->second > m_numBulbs)
            continue;
        // Must come before the copy, so that the listed description carries the label that fits
        // the boards.
        applyBoardData(*parameter);
        out.push_back(parameter->itemDescription());
    }
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter> MethodModel::getConfigParameter(const std::wstring& key,
                                                                               std::uint8_t) const {
    return getParameter(key);
}

void MethodModel::applyBoardData(ORVANTA_CMN::IConfigParameter& parameter) const {
    const std::wstring& key = parameter.itemDescription().key;
    if (key == kPreheatTemperature) {
        // Revisions are compared as text, including the leading space: " D" sorts before " E" and
        // gets 40 to 125, while " E" and " F" get 0 to 225. With no record of the board the
        // revision is empty, which sorts before any other text, so the narrow range applies.
        const bool narrow =
            microBoardRevision(MicroBoardInfo::kMotorControlBoardName) < kFullPreheatRangeRevision;
        setRange(parameter,
                 narrow ? makeRealRange(kTemperatureDecimals, kNarrowPreheatMinimum, kNarrowPreheatMaximum)
                        : makeRealRange(kTemperatureDecimals, kPreheatMinimum, kPreheatMaximum));
        return;
    }
    for (const Overdraw& overdraw : kOverdraws) {
        if (key != overdraw.key)
            continue;
        auto* item = dynamic_cast<ORVANTA_CMN::UINT8DataItem*>(&parameter);
        if (!item)
            return;
        // Strictly above: 1.14 still means times, 1.15 means percentages, and the 0 of an unknown
        // board also means times.
        const bool percent =
            microBoardFirmwareVersion(MicroBoardInfo::kMainMicroBoardName) > kOverdrawPercentFirmware;
        const unsigned nameId = percent ? overdraw.percentNameId : overdraw.timeNameId;
        const std::wstring label = LoadTLX60String(nameId);
        const std::vector<std::wstring> range =
            makeUInt8Range(0, percent ? kOverdrawPercentMaximum : overdraw.timeMaximum);
        const ItemDescription& now = item->itemDescription();
        // Label and range are worked out afresh on each call, so a change of board can switch them
        // in either direction. If both already match, the item is left as it is. Otherwise the
        // number is carried over without conversion: 12 as a time becomes 12 percent.
        if (now.label == label && item->acceptableValues() == range)
            return;
        // The item's texts cannot be changed in place: assign a new item with the same value, so that
        // every holder of this item sees the new texts.
        *item = ORVANTA_CMN::UINT8DataItem(ItemDescription(now.classification, LoadTLX60String(nameId + 1),
                                                           now.classificationLabel, now.key, label),
                                           item->format(), item->id(), item->getValue(),
                                           item->userAccessLevel(), range, item->uiType());
        return;
    }
}

void MethodModel::addMicroBoard(const std::wstring& boardName,
                                std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo> board) {
    // A board without a usable name or without data is ignored, and records stored earlier stay as
    // they are.
    if (boardName.empty() || boardName == MicroBoardInfo::kUnidentifiedBoardName || !board)
        return;
    const Lock guard = lock();
    m_microBoards[boardName] = std::move(board);
}

// Hands out shared ownership, so the caller can read the record after the lock is released even if
// addMicroBoard replaces it meanwhile.
std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo> MethodModel::board(const std::wstring& boardName) const {
    const Lock guard = lock();
    const auto found = m_microBoards.find(boardName);
    return found == m_microBoards.end() ? nullptr : found->second;
}

std::wstring MethodModel::microBoardRevision(const std::wstring& boardName) const {
    const auto found = board(boardName);
    return found ? found->revision() : std::wstring();
}

std::wstring MethodModel::microBoardOptions(const std::wstring& boardName) const {
    const auto found = board(boardName);
    return found ? found->options() : std::wstring();
}

double MethodModel::microBoardFirmwareVersion(const std::wstring& boardName) const {
    const auto found = board(boardName);
    if (!found)
        return 0.0;
    // The record gives the version as text with a full stop ("1.09").
    std::wistringstream stream(found->firmwareVersion());
    // Under a global locale with a decimal comma, reading would otherwise stop at the full stop
    // and turn 1.09 into 1.
    stream.imbue(std::locale::classic());
    double version = 0.0;
    stream >> version;
    // Text that does not start with a number counts as version 0, the same as an unknown board, so
    // applyBoardData then treats the overdraws as times.
    return stream.fail() ? 0.0 : version;
}

} // namespace TLX60
