/*
 * Keeps an address as the code of its one character. The constructors hand the base the list of
 * choices; setValue looks a text up in that list and stores the code of its first character, and
 * toString turns the stored code back into text. The overloads with a convert flag end in the same
 * two methods, so neither a converter nor a number format takes part.
 */
#include "framework/InstrumentAddressDataItem.h"

#include <algorithm>

namespace ORVANTA_CMN {

namespace {

std::vector<std::wstring> addresses() {
    std::vector<std::wstring> list;
    for (wchar_t c = L'0'; c <= L'9'; ++c)
        list.emplace_back(1, c);
    for (wchar_t c = L'A'; c <= L'F'; ++c)
        list.emplace_back(1, c);
    return list;
}

} // namespace

// The cast to 8 bits loses nothing: the highest address code, that of "F", is 70.
InstrumentAddressDataItem::InstrumentAddressDataItem(const std::wstring& label, const std::wstring& key,
                                                     const std::wstring& description,
                                                     const std::wstring& classification,
                                                     const std::wstring& classificationLabel,
                                                     std::uint32_t id, InstrumentAddress value,
                                                     UserAccessLevel level)
    : UINT8DataItem(label, key, description, classification, classificationLabel, std::wstring(), id,
                    static_cast<std::uint8_t>(value), level, {}, UITypeList) {
    setAcceptableValues(addresses());
}

// Starts at 0, which is no address code, until a value is set.
InstrumentAddressDataItem::InstrumentAddressDataItem()
    : UINT8DataItem(ItemDescription(), std::wstring(), 0, 0, UserAccessLevel0, addresses(), UITypeList) {}
InstrumentAddressDataItem::InstrumentAddressDataItem(const InstrumentAddressDataItem& other) = default;
InstrumentAddressDataItem&
InstrumentAddressDataItem::operator=(const InstrumentAddressDataItem& other) = default;
InstrumentAddressDataItem::~InstrumentAddressDataItem() = default;

void InstrumentAddressDataItem::setValue(const std::wstring& text, bool /*hex*/) {
    const std::vector<std::wstring>& list = acceptableValues();
    // "B" is in the list and is stored as 66; "b" and "10" are not, so they change nothing.
    if (!text.empty() && std::find(list.begin(), list.end(), text) != list.end())
        setDataValue(static_cast<std::uint8_t>(text[0]));
}

std::wstring InstrumentAddressDataItem::toString(const std::wstring& /*format*/) const {
    return std::wstring(1, wchar_t(getValue()));
}

void InstrumentAddressDataItem::setValue(bool /*convert*/, const std::wstring& text, bool hex) {
    setValue(text, hex);
}

std::wstring InstrumentAddressDataItem::toString(bool /*convert*/, const std::wstring& format) const {
    return toString(format);
}

} // namespace ORVANTA_CMN
