/*
 * Turns a numeric parameter into text and back, for floating point and for integers of 8 to 32
 * bits. The stored number stays in its own units; a converter, when one is assigned and the caller
 * asks for it, is applied after reading on the way in and before formatting on the way out. Text
 * that cannot be read leaves the stored value alone. The template bodies live here, so the
 * instantiations at the end decide which types can be used.
 */
#include "framework/NumericDataItem.h"

#include "platform/system/UserNumbers.h"
#include "utilities/StringUtilities.h"

#include <locale>
#include <sstream>
#include <type_traits>

namespace ORVANTA_CMN {

namespace {

// Streams read 8-bit integers as characters, so those items read a 16-bit number of their signedness.
template <class T>
using ReadType = std::conditional_t<std::is_same_v<T, std::int8_t>, std::int16_t,
                                    std::conditional_t<std::is_same_v<T, std::uint8_t>, std::uint16_t, T>>;

// What the format receives: floating point as double, narrow integers extended to 32 bits.
template <class T>
using FormatType = std::conditional_t<std::is_floating_point_v<T>, double,
                                      std::conditional_t<std::is_signed_v<T>, std::int32_t, std::uint32_t>>;

// A number of type T from the start of the text, as the user types it; false when there is none.
// Integers have no decimal separator and are read without digit grouping, so the same in every locale.
template <class T> bool readDecimal(const std::wstring& text, T& value) {
    // Floating point follows the user's number format, while integers take the stream path below.
    if constexpr (std::is_floating_point_v<T>) {
        double read = 0;
        if (!platform::numbers::fromUserText(text, read))
            return false;
        value = static_cast<T>(read);
        return true;
    }
    // Reading stops at the first character that does not belong to the number, so "12 s" gives 12.
    // Text without a leading number fails, and so does one too large for the type read: 70000 is
    // refused for 8-bit and 16-bit items.
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    ReadType<T> read{};
    stream >> read;
    if (stream.fail())
        return false;
    value = static_cast<T>(read);
    return true;
}

// The value's bytes in memory order, least significant first, as two hex digits each.
template <class T> bool readHex(const std::wstring& text, T& value) {
    // For a 16-bit item "0x3412" loses its prefix, gives the bytes 34 and 12 in hex, and becomes
    // hex 1234, which is 4660.
    std::string digits = HVXCMN::WStringToString(text);
    for (char& c : digits) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    // The search relies on the upper-casing above to find "0x" as well. Everything up to and
    // including the prefix is cut off.
    const std::size_t prefix = digits.find("0X");
    if (prefix != std::string::npos)
        digits.erase(0, prefix + 2);
    constexpr std::size_t kDigits = 2 * sizeof(T);
    // Each byte needs its two digits, so "0x12" is refused for a 16-bit item; digits beyond the
    // needed count are ignored.
    if (digits.size() < kDigits)
        return false;
    std::string bytes;
    HVXCMN::ASCIIHexToString(digits.substr(0, kDigits), bytes);
    std::make_unsigned_t<T> bits = 0;
    // The cast to unsigned char keeps a byte of 80 hex or more from being sign-extended, which
    // would set all the bits above it.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    value = static_cast<T>(bits);
    return true;
}

// The conversion in the format must suit FormatType, not T: a double for both floating types, a
// 32-bit integer for all others.
template <class T> std::wstring formatValue(const std::wstring& format, T value) {
    std::wstring text;
    const std::locale locale = platform::numbers::userLocale();
    HVXCMN::FormatStringW(text, format, &locale, static_cast<FormatType<T>>(value));
    return text;
}

} // namespace

template <class T>
NumericDataItem<T>::NumericDataItem(const std::wstring& label, const std::wstring& key,
                                    const std::wstring& description, const std::wstring& classification,
                                    const std::wstring& classificationLabel, const std::wstring& format,
                                    std::uint32_t id, T value, UserAccessLevel level,
                                    const std::vector<std::wstring>& acceptableValues,
                                    ConfigParameterUIType uiType)
    : DataItem<T>(value), DataParameter(label, key, description, classification, classificationLabel, format,
                                        id, level, acceptableValues, uiType) {}

template <class T>
NumericDataItem<T>::NumericDataItem(const ItemDescription& description, const std::wstring& format,
                                    std::uint32_t id, T value, UserAccessLevel level,
                                    const std::vector<std::wstring>& acceptableValues,
                                    ConfigParameterUIType uiType)
    : DataItem<T>(value), DataParameter(description, format, id, level, acceptableValues, uiType) {}

template <class T> NumericDataItem<T>::NumericDataItem() = default;

template <class T> NumericDataItem<T>::NumericDataItem(const NumericDataItem& other) = default;

template <class T> NumericDataItem<T>& NumericDataItem<T>::operator=(const NumericDataItem& other) = default;

template <class T> NumericDataItem<T>::~NumericDataItem() = default;

// With conversion, the returned reference is to a list held in the item and rebuilt by each such
// call, so its contents last only until the next one. Without conversion or converter, it is the
// base's own list.
template <class T> const std::vector<std::wstring>& NumericDataItem<T>::acceptableValues(bool convert) const {
    if (!convert || !m_converter)
        return DataParameter::acceptableValues();
    m_convertedValues.clear();
    for (const std::wstring& entry : DataParameter::acceptableValues()) {
        T value{};
        // Entries that do not start with a number, such as a word among the choices, are shown as
        // they are.
        if (readDecimal(entry, value))
            m_convertedValues.push_back(
                formatValue(DataParameter::format(), m_converter->convert(value, false)));
        else
            m_convertedValues.push_back(entry);
    }
    return m_convertedValues;
}

// The forms without a convert flag work in the stored units, even when a converter is assigned.
template <class T> void NumericDataItem<T>::setValue(const std::wstring& text, bool hex) {
    setValue(false, text, hex);
}

template <class T> std::wstring NumericDataItem<T>::toString(const std::wstring& format) const {
    return toString(false, format);
}

template <class T> void NumericDataItem<T>::setValue(bool convert, const std::wstring& text, bool hex) {
    T value{};
    bool read;
    // Has to be a compile-time choice: readHex uses make_unsigned, which does not exist for
    // floating types. For those the hex flag therefore has no effect.
    if constexpr (std::is_floating_point_v<T>)
        read = readDecimal(text, value);
    else
        read = hex ? readHex(text, value) : readDecimal(text, value);
    if (!read)
        return;
    // True asks the converter for the way from shown to stored units; toString and
    // acceptableValues pass false for the opposite way. Mixing them up would store a value in the
    // wrong units.
    if (convert && m_converter)
        value = m_converter->convert(value, true);
    this->setDataValue(value);
}

template <class T> std::wstring NumericDataItem<T>::toString(bool convert, const std::wstring& format) const {
    T value = this->getValue();
    if (convert && m_converter)
        value = m_converter->convert(value, false);
    // An empty format stands for the item's own, so a caller needs to pass one only to override
    // it.
    return formatValue(format.empty() ? DataParameter::format() : format, value);
}

// An empty pointer takes the converter away, after which the convert flags have no effect.
template <class T> void NumericDataItem<T>::assignConverter(std::shared_ptr<IConverter<T>> converter) {
    m_converter = std::move(converter);
}

template <class T>
void NumericDataItem<T>::reassignConverterDataItem(std::shared_ptr<IConfigParameter> parameter) {
    // The cast gives null both for no converter and for one that follows no other parameter, and
    // then nothing needs rebinding.
    if (auto modifiable = std::dynamic_pointer_cast<IParamConverterModifiable>(m_converter))
        modifiable->reassignConverterDataItem(std::move(parameter));
}

// A further type needs its line here, or its users fail to link; check ReadType and FormatType for
// it too, as a 64-bit integer would be cut to 32 bits when formatted.
template class NumericDataItem<double>;
template class NumericDataItem<float>;
template class NumericDataItem<std::int8_t>;
template class NumericDataItem<std::uint8_t>;
template class NumericDataItem<std::int16_t>;
template class NumericDataItem<std::uint16_t>;
template class NumericDataItem<std::int32_t>;
template class NumericDataItem<std::uint32_t>;

} // namespace ORVANTA_CMN
