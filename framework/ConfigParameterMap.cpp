/*
 * Turns plain values and texts into typed parameter items, files them in a map by key, and
 * duplicates such items. Each Add function ends in store, the one place here that changes a map:
 * the numeric ones get there through addNumeric, the others build their item class and call store
 * themselves or through their text form. The Copy functions go the other way: they test the class
 * of the source at run time, read its state and return a new item, or an empty pointer when the
 * class does not fit. No state is kept between calls.
 */
#include "framework/ConfigParameterMap.h"

#include "framework/BoolDataItem.h"
#include "framework/InstrumentAddressDataItem.h"
#include "framework/NumericDataItems.h"
#include "framework/TemperatureUnitsDataItem.h"
#include "framework/TimeUnitsDataItem.h"
#include "framework/WStringDataItem.h"

#include <locale>
#include <sstream>

namespace ORVANTA_CMN {

namespace {

// The item is complete before the map changes, so a failure leaves the map as it was.
void store(ConfigParameterMap& map, std::shared_ptr<IConfigParameter> item) {
    // The key is copied out first, because the next statement gives the item away and the map
    // entry needs a string of its own. Taking it from the finished item makes the map's key and
    // the item's key agree when it is stored.
    std::wstring key = item->itemDescription().key;
    // With insert or emplace a second item under the same key would be dropped and the old one
    // kept. Here two calls with key L"rate" and the values 5 and 8 leave one entry, the item built
    // with 8.
    map.insert_or_assign(std::move(key), std::move(item));
}

// Item is named by the caller, while T is deduced from the value and so equals the public
// function's parameter type, such as std::int8_t for AddINT8. Narrowing of a caller's number has
// therefore already happened before this point. Each Item needs a constructor that takes the seven
// arguments in the order used below.
template <class Item, class T>
void addNumeric(ConfigParameterMap& map, T value, std::uint32_t id, const ItemDescription& description,
                const std::wstring& format, UserAccessLevel level,
                const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    // The constructor wants the format before the id and the id before the value, unlike the
    // parameter list above. For the integer classes both are integers, so exchanging them would
    // still compile: id 12 with value 5 has to go in as 12, 5.
    store(map, std::make_shared<Item>(description, format, id, value, level, acceptableValues, uiType));
}

// The copy constructor takes the value, the parameter part with its friend links, and shares the
// converter; an address or unit choice copied this way becomes an item of the numeric class.
template <class Item>
std::shared_ptr<IConfigParameter> copyNumeric(const std::shared_ptr<IConfigParameter>& source) {
    // The cast succeeds for Item and for classes derived from it. An empty source and an item of
    // an unrelated class both give an empty pointer, so one test covers the two cases.
    const auto item = std::dynamic_pointer_cast<Item>(source);
    if (!item)
        return nullptr;
    return std::make_shared<Item>(*item);
}

// Builds the choice item through its ordinary constructor instead of its copy constructor, so a
// source that is merely of the numeric Base can become an Item. Base is the class tested for, Item
// the class made, and Value the type the stored number is cast to. Whatever the constructor does
// not take has to be carried over afterwards, as the friend links are.
template <class Base, class Item, class Value>
std::shared_ptr<IConfigParameter> copyChoice(const std::shared_ptr<IConfigParameter>& source) {
    const auto base = std::dynamic_pointer_cast<Base>(source);
    if (!base)
        return nullptr;
    // The reference stays usable throughout, because base holds a share of the source until the
    // function returns.
    const ItemDescription& d = base->itemDescription();
    // The number is cast straight to Value with no range test, so whoever passes a plain numeric
    // source answers for its holding one of the choices. The texts go in as label, key,
    // description, the order of the item constructor.
    auto copy =
        std::make_shared<Item>(d.label, d.key, d.description, d.classification, d.classificationLabel,
                               base->id(), static_cast<Value>(base->getValue()), base->userAccessLevel());
    // The links are weak pointers, so neither this list nor handing them on keeps a friend alive.
    // A friend that is already gone is passed on as an expired link, since the loop does not
    // filter.
    std::vector<std::weak_ptr<IConfigParameter>> links;
    base->friends(links);
    for (const auto& link : links)
        copy->addFriend(link);
    return copy;
}

// Recovers the length limit by reading the item's first acceptable value as a number: L"32" gives
// 32. An empty list, an empty first entry or text that is no number gives kNoLengthLimit.
// CopyWStringItem needs this because the constructor wants the limit again.
std::uint32_t maxLengthOf(const WStringDataItem& item) {
    const std::vector<std::wstring>& list = item.acceptableValues();
    // The test for an empty list has to come first, since front() on an empty vector is undefined;
    // the short circuit keeps it from running.
    if (list.empty() || list.front().empty())
        return WStringDataItem::kNoLengthLimit;
    std::wistringstream stream(list.front());
    // The digits are read by the rules of the global locale in force at the call, grouping
    // included: where a comma separates thousands, L"1,024" reads as 1024.
    stream.imbue(std::locale());
    std::uint32_t length = 0;
    stream >> length;
    // A failed extraction stores 0, so without this test L"none" would become a limit of 0
    // characters. A number too large for 32 bits, such as L"4294967296", also sets the fail state
    // and counts as no limit.
    return stream.fail() ? WStringDataItem::kNoLengthLimit : length;
}

} // namespace

void AddDouble(ConfigParameterMap& map, double value, std::uint32_t id, const std::wstring& label,
               const std::wstring& description, const std::wstring& key, const std::wstring& classification,
               const std::wstring& classificationLabel, const std::wstring& format, UserAccessLevel level,
               const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    // ItemDescription takes classification, description, classification label, key, label, which
    // is not the order of this function's own parameters. All five are wide strings, so a mix-up
    // compiles; with label and key exchanged the item would be filed under its label. The same
    // holds for the other numeric text forms below.
    addNumeric<DoubleDataItem>(map, value, id,
                               ItemDescription(classification, description, classificationLabel, key, label),
                               format, level, acceptableValues, uiType);
}

void AddDouble(ConfigParameterMap& map, double value, std::uint32_t id, const ItemDescription& description,
               const std::wstring& format, UserAccessLevel level,
               const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    // The texts already sit in one object, so it goes on unchanged and the result is the same kind
    // of item as from the text form.
    addNumeric<DoubleDataItem>(map, value, id, description, format, level, acceptableValues, uiType);
}

void AddFloat(ConfigParameterMap& map, float value, std::uint32_t id, const std::wstring& label,
              const std::wstring& description, const std::wstring& key, const std::wstring& classification,
              const std::wstring& classificationLabel, const std::wstring& format, UserAccessLevel level,
              const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    // The class named here has to match the one in CopyFloatItem. DoubleDataItem would also accept
    // a float, but the copy function looks for a FloatDataItem.
    addNumeric<FloatDataItem>(map, value, id,
                              ItemDescription(classification, description, classificationLabel, key, label),
                              format, level, acceptableValues, uiType);
}

void AddFloat(ConfigParameterMap& map, float value, std::uint32_t id, const ItemDescription& description,
              const std::wstring& format, UserAccessLevel level,
              const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<FloatDataItem>(map, value, id, description, format, level, acceptableValues, uiType);
}

void AddINT8(ConfigParameterMap& map, std::int8_t value, std::uint32_t id, const std::wstring& label,
             const std::wstring& description, const std::wstring& key, const std::wstring& classification,
             const std::wstring& classificationLabel, const std::wstring& format, UserAccessLevel level,
             const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<INT8DataItem>(map, value, id,
                             ItemDescription(classification, description, classificationLabel, key, label),
                             format, level, acceptableValues, uiType);
}

void AddINT8(ConfigParameterMap& map, std::int8_t value, std::uint32_t id, const ItemDescription& description,
             const std::wstring& format, UserAccessLevel level,
             const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<INT8DataItem>(map, value, id, description, format, level, acceptableValues, uiType);
}

void AddUINT8(ConfigParameterMap& map, std::uint8_t value, std::uint32_t id, const std::wstring& label,
              const std::wstring& description, const std::wstring& key, const std::wstring& classification,
              const std::wstring& classificationLabel, const std::wstring& format, UserAccessLevel level,
              const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    // UINT8DataItem is also the class CopyInstrumentAddressItem tests for, so an item added here
    // can later be copied into an address choice.
    addNumeric<UINT8DataItem>(map, value, id,
                              ItemDescription(classification, description, classificationLabel, key, label),
                              format, level, acceptableValues, uiType);
}

void AddUINT8(ConfigParameterMap& map, std::uint8_t value, std::uint32_t id,
              const ItemDescription& description, const std::wstring& format, UserAccessLevel level,
              const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<UINT8DataItem>(map, value, id, description, format, level, acceptableValues, uiType);
}

void AddINT16(ConfigParameterMap& map, std::int16_t value, std::uint32_t id, const std::wstring& label,
              const std::wstring& description, const std::wstring& key, const std::wstring& classification,
              const std::wstring& classificationLabel, const std::wstring& format, UserAccessLevel level,
              const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<INT16DataItem>(map, value, id,
                              ItemDescription(classification, description, classificationLabel, key, label),
                              format, level, acceptableValues, uiType);
}

void AddINT16(ConfigParameterMap& map, std::int16_t value, std::uint32_t id,
              const ItemDescription& description, const std::wstring& format, UserAccessLevel level,
              const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<INT16DataItem>(map, value, id, description, format, level, acceptableValues, uiType);
}

void AddUINT16(ConfigParameterMap& map, std::uint16_t value, std::uint32_t id, const std::wstring& label,
               const std::wstring& description, const std::wstring& key, const std::wstring& classification,
               const std::wstring& classificationLabel, const std::wstring& format, UserAccessLevel level,
               const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    // Both unit copies test for UINT16DataItem, so an item added here is accepted by
    // CopyTemperatureUnitsItem and by CopyTimeUnitsItem alike; the caller has to know which unit
    // the number means.
    addNumeric<UINT16DataItem>(map, value, id,
                               ItemDescription(classification, description, classificationLabel, key, label),
                               format, level, acceptableValues, uiType);
}

void AddUINT16(ConfigParameterMap& map, std::uint16_t value, std::uint32_t id,
               const ItemDescription& description, const std::wstring& format, UserAccessLevel level,
               const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<UINT16DataItem>(map, value, id, description, format, level, acceptableValues, uiType);
}

void AddINT32(ConfigParameterMap& map, std::int32_t value, std::uint32_t id, const std::wstring& label,
              const std::wstring& description, const std::wstring& key, const std::wstring& classification,
              const std::wstring& classificationLabel, const std::wstring& format, UserAccessLevel level,
              const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    // An entry is replaced whatever its class: after AddWString and then AddINT32 with one key,
    // the map holds the INT32DataItem.
    addNumeric<INT32DataItem>(map, value, id,
                              ItemDescription(classification, description, classificationLabel, key, label),
                              format, level, acceptableValues, uiType);
}

void AddINT32(ConfigParameterMap& map, std::int32_t value, std::uint32_t id,
              const ItemDescription& description, const std::wstring& format, UserAccessLevel level,
              const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<INT32DataItem>(map, value, id, description, format, level, acceptableValues, uiType);
}

void AddUINT32(ConfigParameterMap& map, std::uint32_t value, std::uint32_t id, const std::wstring& label,
               const std::wstring& description, const std::wstring& key, const std::wstring& classification,
               const std::wstring& classificationLabel, const std::wstring& format, UserAccessLevel level,
               const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    // Value and id have the same type here, so position alone tells them apart and the compiler
    // cannot notice an exchange.
    addNumeric<UINT32DataItem>(map, value, id,
                               ItemDescription(classification, description, classificationLabel, key, label),
                               format, level, acceptableValues, uiType);
}

void AddUINT32(ConfigParameterMap& map, std::uint32_t value, std::uint32_t id,
               const ItemDescription& description, const std::wstring& format, UserAccessLevel level,
               const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<UINT32DataItem>(map, value, id, description, format, level, acceptableValues, uiType);
}

void AddSIZE_T(ConfigParameterMap& map, std::uint32_t value, std::uint32_t id, const std::wstring& label,
               const std::wstring& description, const std::wstring& key, const std::wstring& classification,
               const std::wstring& classificationLabel, const std::wstring& format, UserAccessLevel level,
               const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    // The value type is the same as for AddUINT32, yet the item class differs. This is why Item is
    // spelled out in each call and cannot be derived from the value.
    addNumeric<SIZE_TDataItem>(map, value, id,
                               ItemDescription(classification, description, classificationLabel, key, label),
                               format, level, acceptableValues, uiType);
}

void AddSIZE_T(ConfigParameterMap& map, std::uint32_t value, std::uint32_t id,
               const ItemDescription& description, const std::wstring& format, UserAccessLevel level,
               const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType) {
    addNumeric<SIZE_TDataItem>(map, value, id, description, format, level, acceptableValues, uiType);
}

void AddBool(ConfigParameterMap& map, bool value, std::uint32_t id, const std::wstring& label,
             const std::wstring& description, const std::wstring& key, const std::wstring& classification,
             const std::wstring& classificationLabel, UserAccessLevel level) {
    // BoolDataItem takes label, key, description, while this function receives label, description,
    // key, so the second and third text change places here. The other directly built items below
    // follow the same constructor order.
    store(map, std::make_shared<BoolDataItem>(label, key, description, classification, classificationLabel,
                                              id, value, level));
}

void AddBool(ConfigParameterMap& map, bool value, std::uint32_t id, const ItemDescription& description,
             UserAccessLevel level) {
    // The pair works in the opposite direction to the numeric ones: the description is unpacked
    // and the text form does the work. Nine arguments select that overload, so the function does
    // not call itself.
    AddBool(map, value, id, description.label, description.description, description.key,
            description.classification, description.classificationLabel, level);
}

void AddInstrumentAddress(ConfigParameterMap& map, InstrumentAddress value, std::uint32_t id,
                          const std::wstring& label, const std::wstring& description, const std::wstring& key,
                          const std::wstring& classification, const std::wstring& classificationLabel,
                          UserAccessLevel level) {
    // copyChoice builds its items with the same eight constructor arguments, so a change to this
    // constructor has to be followed there as well.
    store(map, std::make_shared<InstrumentAddressDataItem>(label, key, description, classification,
                                                           classificationLabel, id, value, level));
}

void AddInstrumentAddress(ConfigParameterMap& map, InstrumentAddress value, std::uint32_t id,
                          const ItemDescription& description, UserAccessLevel level) {
    // The members are handed over in the order of the text form, with description ahead of key.
    // Using the item constructor's order here would compile and store the item under its
    // description.
    AddInstrumentAddress(map, value, id, description.label, description.description, description.key,
                         description.classification, description.classificationLabel, level);
}

void AddTemperatureUnits(ConfigParameterMap& map, TemperatureUnits value, std::uint32_t id,
                         const std::wstring& label, const std::wstring& description, const std::wstring& key,
                         const std::wstring& classification, const std::wstring& classificationLabel,
                         UserAccessLevel level) {
    // The value keeps its TemperatureUnits type up to the constructor, so no cast is needed,
    // unlike in copyChoice, which starts from the number the numeric base returns.
    store(map, std::make_shared<TemperatureUnitsDataItem>(label, key, description, classification,
                                                          classificationLabel, id, value, level));
}

void AddTemperatureUnits(ConfigParameterMap& map, TemperatureUnits value, std::uint32_t id,
                         const ItemDescription& description, UserAccessLevel level) {
    AddTemperatureUnits(map, value, id, description.label, description.description, description.key,
                        description.classification, description.classificationLabel, level);
}

void AddTimeUnits(ConfigParameterMap& map, TimeUnits value, std::uint32_t id, const std::wstring& label,
                  const std::wstring& description, const std::wstring& key,
                  const std::wstring& classification, const std::wstring& classificationLabel,
                  UserAccessLevel level) {
    store(map, std::make_shared<TimeUnitsDataItem>(label, key, description, classification,
                                                   classificationLabel, id, value, level));
}

void AddTimeUnits(ConfigParameterMap& map, TimeUnits value, std::uint32_t id,
                  const ItemDescription& description, UserAccessLevel level) {
    AddTimeUnits(map, value, id, description.label, description.description, description.key,
                 description.classification, description.classificationLabel, level);
}

void AddWString(ConfigParameterMap& map, const std::wstring& value, std::uint32_t id,
                const std::wstring& label, const std::wstring& description, const std::wstring& key,
                const std::wstring& classification, const std::wstring& classificationLabel,
                std::uint32_t maxLength, const std::wstring& characterSet, UserAccessLevel level) {
    // The limit goes to the item as given. Copying relies on WStringDataItem exposing it as the
    // first acceptable value, where maxLengthOf looks for it; if the item kept it elsewhere,
    // copies would lose their limit.
    store(map, std::make_shared<WStringDataItem>(label, key, description, classification, classificationLabel,
                                                 id, value, maxLength, characterSet, level));
}

void AddWString(ConfigParameterMap& map, const std::wstring& value, std::uint32_t id,
                const ItemDescription& description, std::uint32_t maxLength, const std::wstring& characterSet,
                UserAccessLevel level) {
    AddWString(map, value, id, description.label, description.description, description.key,
               description.classification, description.classificationLabel, maxLength, characterSet, level);
}

std::shared_ptr<IConfigParameter> CopyDoubleItem(std::shared_ptr<IConfigParameter> source) {
    // The source parameter is a shared pointer of its own, so the item cannot be destroyed during
    // the copy even if another holder lets go of it. Nothing here guards against another thread
    // changing its value meanwhile.
    return copyNumeric<DoubleDataItem>(source);
}

std::shared_ptr<IConfigParameter> CopyFloatItem(std::shared_ptr<IConfigParameter> source) {
    return copyNumeric<FloatDataItem>(source);
}

std::shared_ptr<IConfigParameter> CopyINT8Item(std::shared_ptr<IConfigParameter> source) {
    return copyNumeric<INT8DataItem>(source);
}

std::shared_ptr<IConfigParameter> CopyUINT8Item(std::shared_ptr<IConfigParameter> source) {
    return copyNumeric<UINT8DataItem>(source);
}

std::shared_ptr<IConfigParameter> CopyINT16Item(std::shared_ptr<IConfigParameter> source) {
    return copyNumeric<INT16DataItem>(source);
}

std::shared_ptr<IConfigParameter> CopyUINT16Item(std::shared_ptr<IConfigParameter> source) {
    return copyNumeric<UINT16DataItem>(source);
}

std::shared_ptr<IConfigParameter> CopyINT32Item(std::shared_ptr<IConfigParameter> source) {
    return copyNumeric<INT32DataItem>(source);
}

std::shared_ptr<IConfigParameter> CopyUINT32Item(std::shared_ptr<IConfigParameter> source) {
    return copyNumeric<UINT32DataItem>(source);
}

std::shared_ptr<IConfigParameter> CopySIZE_TItem(std::shared_ptr<IConfigParameter> source) {
    // The template argument sets both the class tested for and the class built. An item from
    // AddSIZE_T therefore needs this function to keep its class, although AddUINT32 takes the same
    // value type.
    return copyNumeric<SIZE_TDataItem>(source);
}

std::shared_ptr<IConfigParameter> CopyInstrumentAddressItem(std::shared_ptr<IConfigParameter> source) {
    // For example, a plain UINT8DataItem holding 3 yields an address item whose value is 3 cast to
    // InstrumentAddress.
    return copyChoice<UINT8DataItem, InstrumentAddressDataItem, InstrumentAddress>(source);
}

std::shared_ptr<IConfigParameter> CopyTemperatureUnitsItem(std::shared_ptr<IConfigParameter> source) {
    return copyChoice<UINT16DataItem, TemperatureUnitsDataItem, TemperatureUnits>(source);
}

std::shared_ptr<IConfigParameter> CopyTimeUnitsItem(std::shared_ptr<IConfigParameter> source) {
    // The base is the same as for the temperature copy and just the target differs: a numeric
    // source holding 1 becomes a TimeUnits made from 1 here and a TemperatureUnits made from 1
    // there.
    return copyChoice<UINT16DataItem, TimeUnitsDataItem, TimeUnits>(source);
}

std::shared_ptr<IConfigParameter> CopyBoolItem(std::shared_ptr<IConfigParameter> source) {
    // No numeric base is accepted for truth values, so there is no route from a stored 0 or 1 to a
    // BoolDataItem as there is for the choices.
    const auto item = std::dynamic_pointer_cast<BoolDataItem>(source);
    if (!item)
        return nullptr;
    const ItemDescription& d = item->itemDescription();
    // The item is rebuilt from what the constructor takes, so other state of the source stays
    // behind. A property added to BoolDataItem has to be passed on here too if copies are to keep
    // it.
    return std::make_shared<BoolDataItem>(d.label, d.key, d.description, d.classification,
                                          d.classificationLabel, item->id(), item->getValue(),
                                          item->userAccessLevel());
}

std::shared_ptr<IConfigParameter> CopyWStringItem(std::shared_ptr<IConfigParameter> source) {
    const auto item = std::dynamic_pointer_cast<WStringDataItem>(source);
    if (!item)
        return nullptr;
    const ItemDescription& d = item->itemDescription();
    // The limit makes a round trip through text: a source whose first acceptable value is L"32" is
    // rebuilt with 32, and one with an unreadable entry is rebuilt without a limit.
    return std::make_shared<WStringDataItem>(d.label, d.key, d.description, d.classification,
                                             d.classificationLabel, item->id(), item->getValue(),
                                             maxLengthOf(*item), std::wstring(), item->userAccessLevel());
}

} // namespace ORVANTA_CMN
