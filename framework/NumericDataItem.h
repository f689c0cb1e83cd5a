#pragma once

#include "framework/DataItem.h"
#include "framework/DataParameter.h"
#include "framework/IConvertible.h"
#include "framework/IConvertibleParameter.h"
#include "framework/IParamConverterModifiable.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ORVANTA_CMN {

// A parameter holding one number of type T (see NumericDataItems.h for the nine concrete classes).
// Numbers are turned into text with a printf-style format and read back as the user sees and types
// them (platform/system/UserNumbers.h): the decimal separator follows the user's settings, and a
// full stop is read as well, so texts stored in the classic form read back. Code that stores an
// item's text makes it inside a platform::numbers::StoredTextScope.
// Integer items also read hexadecimal text, least significant byte first. A unit converter, when
// assigned, lets the item be shown and entered in display units; the stored value never changes units.
template <class T>
class ORVANTA_EXPORT NumericDataItem : public DataItem<T>,
                                       public DataParameter,
                                       public IConvertible<T>,
                                       public IConvertibleParameter,
                                       public IParamConverterModifiable {
public:
    NumericDataItem(const std::wstring& label, const std::wstring& key, const std::wstring& description,
                    const std::wstring& classification, const std::wstring& classificationLabel,
                    const std::wstring& format, std::uint32_t id, T value, UserAccessLevel level,
                    const std::vector<std::wstring>& acceptableValues, ConfigParameterUIType uiType);
    NumericDataItem(const ItemDescription& description, const std::wstring& format, std::uint32_t id, T value,
                    UserAccessLevel level, const std::vector<std::wstring>& acceptableValues,
                    ConfigParameterUIType uiType);
    NumericDataItem();
    // Copies share the converter and the friends.
    NumericDataItem(const NumericDataItem& other);
    NumericDataItem& operator=(const NumericDataItem& other);
    ~NumericDataItem() override;

    using DataParameter::acceptableValues;
    // Without convert or without a converter: the stored list. Otherwise each entry converted into
    // display units and formatted with the item's own format; an entry that is not a number is
    // passed on as it is.
    const std::vector<std::wstring>& acceptableValues(bool convert) const override;

    void setValue(const std::wstring& text, bool hex) override;
    std::wstring toString(const std::wstring& format) const override;

    // Decimal text: leading blanks are skipped and reading stops at the first character that cannot
    // continue the number; 8-bit items read a 16-bit number and keep its low byte. Hex text: upper-cased,
    // cut after a "0X" when there is one, then two digits per byte of the value, least significant byte
    // first (a 16-bit item reads "1234" as 0x3412). A text that gives no number, or too few hex digits,
    // leaves the value as it was. The hex flag is ignored by the floating-point items.
    void setValue(bool convert, const std::wstring& text, bool hex) override;
    std::wstring toString(bool convert, const std::wstring& format) const override;

    void assignConverter(std::shared_ptr<IConverter<T>> converter) override;
    // Rebinds the converter when it follows another parameter; otherwise does nothing.
    void reassignConverterDataItem(std::shared_ptr<IConfigParameter> parameter) override;

private:
    std::shared_ptr<IConverter<T>> m_converter;
    mutable std::vector<std::wstring> m_convertedValues;
};

extern template class NumericDataItem<double>;
extern template class NumericDataItem<float>;
extern template class NumericDataItem<std::int8_t>;
extern template class NumericDataItem<std::uint8_t>;
extern template class NumericDataItem<std::int16_t>;
extern template class NumericDataItem<std::uint16_t>;
extern template class NumericDataItem<std::int32_t>;
extern template class NumericDataItem<std::uint32_t>;

} // namespace ORVANTA_CMN
