/*
 * Holds the drop criteria as eight keyed items in the inherited parameter map, with no value kept
 * in a field of its own. The constructor fills the map through Initialize, and the typed getters
 * and setters then reach each item by key and class. A getter falls back to the default when the
 * item is missing, while a setter then does nothing. Text input takes a separate path through
 * setCheckedValue, which applies the limits of acceptsValue; the typed setters do not consult
 * them.
 */
#include "kincore/KVDropCriteria.h"

#include "framework/ConfigParameterMap.h"
#include "framework/NumericDataItems.h"
#include "kincore/KincoreStrings.h"

#include <memory>

namespace KV_COMMON {

namespace {

// These keys tie Initialize, the accessors and acceptsValue together. An item stored under a
// different key would be missed by its accessors and, for the limited ones, escape its range
// check.
constexpr const wchar_t* kMaxDeterminations = L"Max Determinations";
constexpr const wchar_t* kRequiredDeterminations = L"Required Determinations";
constexpr const wchar_t* kMaxPercentDiff = L"Max Percent Diff";
constexpr const wchar_t* kMaxTimeDiff = L"Max Time Diff";
constexpr const wchar_t* kMode = L"Drop Criteria Mode";
constexpr const wchar_t* kUsePercentDiff = L"Use Percent Diff";
constexpr const wchar_t* kUseTimeDiff = L"Use Time Diff";
constexpr const wchar_t* kUseEither = L"Use Either";

constexpr const wchar_t* kClassification = L"Drop Criteria";
constexpr unsigned kClassificationLabelId = 1000;

constexpr const wchar_t* kCountFormat = L"%u";
constexpr const wchar_t* kDifferenceFormat = L"%.3f";

// The stored item of the key as its class; empty when the set holds no such item.
template <class Item>
std::shared_ptr<Item> findItem(const ORVANTA_CMN::ConfigParameterMap& map, const wchar_t* key) {
    const auto found = map.find(key);
    // An item stored under the key but of another class also gives null, so callers treat a wrong
    // type just like a missing item.
    return found == map.end() ? nullptr : std::dynamic_pointer_cast<Item>(found->second);
}

// Value is deduced from the fallback, so the type of the default passed in decides the return type
// and the stored value is converted to it.
template <class Item, class Value>
Value readItem(const ORVANTA_CMN::ConfigParameterMap& map, const wchar_t* key, Value fallback) {
    const auto item = findItem<Item>(map, key);
    return item ? Value(item->getValue()) : fallback;
}

// Changes an existing item only and never adds one, so the map must have been filled by Initialize
// for a write to take effect.
template <class Item, class Value>
void writeItem(ORVANTA_CMN::ConfigParameterMap& map, const wchar_t* key, Value value) {
    if (const auto item = findItem<Item>(map, key))
        item->setDataValue(value);
}

// Sets the text into an item holding a T; a refused value is put back.
template <class T>
bool setChecked(ORVANTA_CMN::IConfigParameter& parameter, const std::wstring& text, bool& handled) {
    // A parameter of another type returns true with handled still false, which tells the caller to
    // try the next type.
    auto* item = dynamic_cast<ORVANTA_CMN::DataItem<T>*>(&parameter);
    if (!item)
        return true;
    handled = true;
    // The text is parsed by the item itself, so the value can be judged only after it is set; the
    // old one must be saved first. If an item holds 4 and the text yields a count above its limit,
    // acceptsValue refuses it, 4 is written back and the result is false.
    const T before = item->getValue();
    parameter.setValue(text, false);
    if (KVDropCriteria::acceptsValue(parameter.itemDescription().key, unsigned(item->getValue())))
        return true;
    item->setDataValue(before);
    return false;
}

} // namespace

// Each value is judged alone against fixed limits, both ends included, without looking at the
// other items. Keys not named here accept every value.
bool KVDropCriteria::acceptsValue(const std::wstring& key, unsigned value) {
    if (key == kMaxDeterminations)
        return value >= MIN_DETERMINATIONS && value <= MAX_DETERMINATIONS;
    if (key == kRequiredDeterminations)
        return value >= MIN_DETERMINATIONS && value <= MAX_REQUIRED_DETERMINATIONS;
    // The modes are compared one by one, so a new mode is refused from text input until it is
    // added here.
    if (key == kMode)
        return value == DCModeAlwaysMaximum || value == DCModeSuccessiveOnly || value == DCModeAnyDeterminations;
    return true;
}

bool KVDropCriteria::setCheckedValue(ORVANTA_CMN::IConfigParameter& parameter, const std::wstring& text) {
    bool handled = false;
    bool accepted = setChecked<std::uint8_t>(parameter, text, handled);
    // Runs only if the first attempt did not match the type; otherwise its result would overwrite
    // a refusal.
    if (!handled)
        accepted = setChecked<std::uint16_t>(parameter, text, handled);
    // Items of other types, such as the differences held as doubles, take the text without a limit
    // check and report true.
    if (!handled)
        parameter.setValue(text, false);
    return accepted;
}

KVDropCriteria::KVDropCriteria() {
    Initialize();
}
KVDropCriteria::KVDropCriteria(const KVDropCriteria& other) = default;
KVDropCriteria& KVDropCriteria::operator=(const KVDropCriteria& other) = default;
KVDropCriteria::~KVDropCriteria() = default;

// The item numbers run from 0 to 7 across the framework helpers and the local ones. The text ids
// come in name and description pairs that do not follow that order: item 7 uses 512 and 513, item
// 5 uses 514 and 515.
void KVDropCriteria::Initialize() {
    const std::wstring classificationLabel = LoadKincoreString(kClassificationLabelId);
    ORVANTA_CMN::ConfigParameterMap& map = GetDataMap();
    ORVANTA_CMN::AddUINT8(map, DEFAULT_MAX_DETERMINATIONS, 0, LoadKincoreString(500), LoadKincoreString(501),
                          kMaxDeterminations, kClassification, classificationLabel, kCountFormat,
                          ORVANTA_CMN::UserAccessLevel2, {}, ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddUINT8(map, DEFAULT_REQUIRED_DETERMINATIONS, 1, LoadKincoreString(510),
                          LoadKincoreString(511), kRequiredDeterminations, kClassification,
                          classificationLabel, kCountFormat, ORVANTA_CMN::UserAccessLevel2, {},
                          ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddDouble(map, DEFAULT_MAX_PERCENT_DIFF, 2, LoadKincoreString(504), LoadKincoreString(505),
                           kMaxPercentDiff, kClassification, classificationLabel, kDifferenceFormat,
                           ORVANTA_CMN::UserAccessLevel2, {}, ORVANTA_CMN::UITypeRange);
    ORVANTA_CMN::AddDouble(map, DEFAULT_MAX_TIME, 3, LoadKincoreString(506), LoadKincoreString(507),
                           kMaxTimeDiff, kClassification, classificationLabel, kDifferenceFormat,
                           ORVANTA_CMN::UserAccessLevel2, {}, ORVANTA_CMN::UITypeRange);
    AddMode(DEFAULT_MODE, 4, 508, 509, kMode);
    AddBool(DEFAULT_USE_PERCENT_DIFF, 5, 514, 515, kUsePercentDiff);
    AddBool(DEFAULT_USE_TIME, 6, 516, 517, kUseTimeDiff);
    AddBool(DEFAULT_USE_EITHER, 7, 512, 513, kUseEither);
}

// Writes through the setters, so the item objects stay in place and anyone sharing them sees the
// defaults; Initialize puts new mode and flag items in the map instead.
void KVDropCriteria::SetDefaults() {
    maxDeterminations(DEFAULT_MAX_DETERMINATIONS);
    requiredDeterminations(DEFAULT_REQUIRED_DETERMINATIONS);
    maxPercentDiff(DEFAULT_MAX_PERCENT_DIFF);
    maxTime(DEFAULT_MAX_TIME);
    mode(DEFAULT_MODE);
    usePercentDiff(DEFAULT_USE_PERCENT_DIFF);
    useTime(DEFAULT_USE_TIME);
    useEither(DEFAULT_USE_EITHER);
}

void KVDropCriteria::AddBool(bool value, std::uint32_t id, unsigned nameId, unsigned descriptionId,
                             const std::wstring& key) {
    // The item takes its id before its value, the reverse of this method's parameters. Both are
    // plain numbers to the compiler, so a swap could go unnoticed.
    auto item = std::make_shared<DCBool>(LoadKincoreString(nameId), key, LoadKincoreString(descriptionId),
                                         kClassification, LoadKincoreString(kClassificationLabelId), id,
                                         value, ORVANTA_CMN::UserAccessLevel0);
    // A key already present gets the new item, and holders of the earlier one keep an object the
    // map no longer uses.
    GetDataMap().insert_or_assign(key, std::move(item));
}

void KVDropCriteria::AddMode(DropCriteriaMode value, std::uint32_t id, unsigned nameId,
                             unsigned descriptionId, const std::wstring& key) {
    auto item = std::make_shared<DCMode>(LoadKincoreString(nameId), key, LoadKincoreString(descriptionId),
                                         kClassification, LoadKincoreString(kClassificationLabelId), id,
                                         value, ORVANTA_CMN::UserAccessLevel0);
    GetDataMap().insert_or_assign(key, std::move(item));
}

void KVDropCriteria::maxDeterminations(unsigned char value) {
    writeItem<ORVANTA_CMN::UINT8DataItem>(GetDataMap(), kMaxDeterminations, std::uint8_t(value));
}

unsigned KVDropCriteria::maxDeterminations() const {
    // The cast of the default makes readItem return unsigned, widening the stored 8-bit count.
    return readItem<ORVANTA_CMN::UINT8DataItem>(GetDataMap(), kMaxDeterminations,
                                                unsigned(DEFAULT_MAX_DETERMINATIONS));
}

void KVDropCriteria::requiredDeterminations(unsigned char value) {
    writeItem<ORVANTA_CMN::UINT8DataItem>(GetDataMap(), kRequiredDeterminations, std::uint8_t(value));
}

unsigned char KVDropCriteria::requiredDeterminations() const {
    return readItem<ORVANTA_CMN::UINT8DataItem>(GetDataMap(), kRequiredDeterminations,
                                                (unsigned char)DEFAULT_REQUIRED_DETERMINATIONS);
}

void KVDropCriteria::maxPercentDiff(double value) {
    writeItem<ORVANTA_CMN::DoubleDataItem>(GetDataMap(), kMaxPercentDiff, value);
}

double KVDropCriteria::maxPercentDiff() const {
    return readItem<ORVANTA_CMN::DoubleDataItem>(GetDataMap(), kMaxPercentDiff, DEFAULT_MAX_PERCENT_DIFF);
}

void KVDropCriteria::maxTime(double seconds) {
    writeItem<ORVANTA_CMN::DoubleDataItem>(GetDataMap(), kMaxTimeDiff, seconds);
}

double KVDropCriteria::maxTime() const {
    return readItem<ORVANTA_CMN::DoubleDataItem>(GetDataMap(), kMaxTimeDiff, DEFAULT_MAX_TIME);
}

void KVDropCriteria::mode(DropCriteriaMode value) {
    // The item is sought as DCModeDataItem although AddMode creates a DCMode, so the write depends
    // on that cast succeeding. The mode travels as a 16-bit number.
    writeItem<DCModeDataItem>(GetDataMap(), kMode, std::uint16_t(value));
}

DropCriteriaMode KVDropCriteria::mode() const {
    // The stored number is converted to the enumeration without a check that it names a known
    // mode.
    return readItem<DCModeDataItem>(GetDataMap(), kMode, DEFAULT_MODE);
}

void KVDropCriteria::usePercentDiff(bool value) {
    writeItem<ORVANTA_CMN::BoolDataItem>(GetDataMap(), kUsePercentDiff, value);
}

bool KVDropCriteria::usePercentDiff() const {
    return readItem<ORVANTA_CMN::BoolDataItem>(GetDataMap(), kUsePercentDiff, DEFAULT_USE_PERCENT_DIFF);
}

void KVDropCriteria::useTime(bool value) {
    writeItem<ORVANTA_CMN::BoolDataItem>(GetDataMap(), kUseTimeDiff, value);
}

bool KVDropCriteria::useTime() const {
    return readItem<ORVANTA_CMN::BoolDataItem>(GetDataMap(), kUseTimeDiff, DEFAULT_USE_TIME);
}

// Touches this flag alone; the percent and time flags keep their values, so callers set each one
// they need.
void KVDropCriteria::useEither(bool value) {
    writeItem<ORVANTA_CMN::BoolDataItem>(GetDataMap(), kUseEither, value);
}

bool KVDropCriteria::useEither() const {
    return readItem<ORVANTA_CMN::BoolDataItem>(GetDataMap(), kUseEither, DEFAULT_USE_EITHER);
}

} // namespace KV_COMMON
