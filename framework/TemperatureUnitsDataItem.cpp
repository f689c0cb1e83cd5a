/*
 * Shows and reads a temperature unit by name while storing it as a 16-bit number. That number is
 * the position in kNameIds: setValue searches the names and stores the position found, and
 * toString uses the value as an index. A new unit therefore needs its enum value and its name id
 * at the same position.
 */
#include "framework/TemperatureUnitsDataItem.h"

#include "framework/ParameterNames.h"

#include <iterator>

namespace ORVANTA_CMN {

namespace {

// In value order.
constexpr unsigned kNameIds[] = {ParameterNames::kCelsius, ParameterNames::kFahrenheit};

// Names in the user's language at the time of the call; a list already handed out does not follow
// a later change of language.
std::vector<std::wstring> names() {
    std::vector<std::wstring> list;
    for (unsigned id : kNameIds)
        list.push_back(ParameterNames::load(id));
    return list;
}

} // namespace

TemperatureUnitsDataItem::TemperatureUnitsDataItem(const std::wstring& label, const std::wstring& key,
                                                   const std::wstring& description,
                                                   const std::wstring& classification,
                                                   const std::wstring& classificationLabel, std::uint32_t id,
                                                   TemperatureUnits value, UserAccessLevel level)
    : UINT16DataItem(label, key, description, classification, classificationLabel, std::wstring(), id,
                     static_cast<std::uint16_t>(value), level, {}, UITypeList) {
    setAcceptableValues(names());
}

// The value 0 makes Celsius the default unit.
TemperatureUnitsDataItem::TemperatureUnitsDataItem()
    : UINT16DataItem(ItemDescription(), std::wstring(), 0, 0, UserAccessLevel0, names(), UITypeList) {}
TemperatureUnitsDataItem::TemperatureUnitsDataItem(const TemperatureUnitsDataItem& other) = default;
TemperatureUnitsDataItem&
TemperatureUnitsDataItem::operator=(const TemperatureUnitsDataItem& other) = default;
TemperatureUnitsDataItem::~TemperatureUnitsDataItem() = default;

void TemperatureUnitsDataItem::setValue(const std::wstring& text, bool /*hex*/) {
    const int index = ParameterNames::find(text, kNameIds);
    // Position 0 is a valid hit, so only -1 means not found: "fahrenheit" stores 1, "Kelvin"
    // stores nothing.
    if (index >= 0)
        setDataValue(static_cast<std::uint16_t>(index));
}

std::wstring TemperatureUnitsDataItem::toString(const std::wstring& format) const {
    const std::uint16_t value = getValue();
    // The stored number is a plain 16-bit value and may lie outside the table; 2 would index past
    // its end.
    if (value >= std::size(kNameIds))
        return std::wstring();
    // Uses text and not load, so that a stored item carries the English name whatever the user's
    // language.
    return ParameterNames::applyCase(ParameterNames::text(kNameIds[value]), format);
}

// Without this override the base would try to read the name as a number.
void TemperatureUnitsDataItem::setValue(bool /*convert*/, const std::wstring& text, bool hex) {
    setValue(text, hex);
}

std::wstring TemperatureUnitsDataItem::toString(bool /*convert*/, const std::wstring& format) const {
    return toString(format);
}

} // namespace ORVANTA_CMN
