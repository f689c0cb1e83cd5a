/*
 * Puts a thin class over each instantiation of NumericDataItem<T>, which does all reading,
 * formatting and unit conversion. Constructors with arguments come in by using declarations; the
 * rest is declared here and defined in NumericDataItems.cpp. The classes are siblings, so a
 * dynamic cast to one fails on an object of another, even where both hold the same number type.
 */
#pragma once

// The nine numeric parameter classes. They differ only in their value type; distinct classes so that
// owners can tell a parameter's kind by dynamic cast and pick the matching copy function.

#include "framework/NumericDataItem.h"

namespace ORVANTA_CMN {

class ORVANTA_EXPORT DoubleDataItem : public NumericDataItem<double> {
public:
    using NumericDataItem<double>::NumericDataItem;
    // Has to be declared, as the using declaration does not bring in the base's default and copy
    // constructors.
    DoubleDataItem();
    // Declaring the copy operations leaves the class without move operations, so moving an item
    // copies it.
    DoubleDataItem(const DoubleDataItem& other);
    DoubleDataItem& operator=(const DoubleDataItem& other);
    ~DoubleDataItem() override;
};

// Holds the nearest float: 0.1 is kept as about 0.10000000149, which shows when the value is
// widened to double.
class ORVANTA_EXPORT FloatDataItem : public NumericDataItem<float> {
public:
    using NumericDataItem<float>::NumericDataItem;
    FloatDataItem();
    FloatDataItem(const FloatDataItem& other);
    FloatDataItem& operator=(const FloatDataItem& other);
    ~FloatDataItem() override;
};

// The low byte is taken as signed: the text "200" is read as 0x00C8 and gives -56.
class ORVANTA_EXPORT INT8DataItem : public NumericDataItem<std::int8_t> {
public:
    using NumericDataItem<std::int8_t>::NumericDataItem;
    INT8DataItem();
    INT8DataItem(const INT8DataItem& other);
    INT8DataItem& operator=(const INT8DataItem& other);
    ~INT8DataItem() override;
};

// Text beyond 255 wraps and is not refused: "300" is read as 0x012C and its low byte gives 44.
class ORVANTA_EXPORT UINT8DataItem : public NumericDataItem<std::uint8_t> {
public:
    using NumericDataItem<std::uint8_t>::NumericDataItem;
    UINT8DataItem();
    UINT8DataItem(const UINT8DataItem& other);
    UINT8DataItem& operator=(const UINT8DataItem& other);
    ~UINT8DataItem() override;
};

// Hex text gives the two's complement pattern: "FEFF" is read as 0xFFFE, which is -2.
class ORVANTA_EXPORT INT16DataItem : public NumericDataItem<std::int16_t> {
public:
    using NumericDataItem<std::int16_t>::NumericDataItem;
    INT16DataItem();
    INT16DataItem(const INT16DataItem& other);
    INT16DataItem& operator=(const INT16DataItem& other);
    ~INT16DataItem() override;
};

// Also the base of TemperatureUnitsDataItem and TimeUnitsDataItem, so a dynamic cast to this class
// succeeds for them too. Code that treats unit choices differently must test for those first.
class ORVANTA_EXPORT UINT16DataItem : public NumericDataItem<std::uint16_t> {
public:
    using NumericDataItem<std::uint16_t>::NumericDataItem;
    UINT16DataItem();
    UINT16DataItem(const UINT16DataItem& other);
    UINT16DataItem& operator=(const UINT16DataItem& other);
    ~UINT16DataItem() override;
};

// Hex text needs eight digits: "01000000" gives 1, while "1234" is too short and changes nothing.
class ORVANTA_EXPORT INT32DataItem : public NumericDataItem<std::int32_t> {
public:
    using NumericDataItem<std::int32_t>::NumericDataItem;
    INT32DataItem();
    INT32DataItem(const INT32DataItem& other);
    INT32DataItem& operator=(const INT32DataItem& other);
    ~INT32DataItem() override;
};

// As hex text, "78563412" gives 0x12345678.
class ORVANTA_EXPORT UINT32DataItem : public NumericDataItem<std::uint32_t> {
public:
    using NumericDataItem<std::uint32_t>::NumericDataItem;
    UINT32DataItem();
    UINT32DataItem(const UINT32DataItem& other);
    UINT32DataItem& operator=(const UINT32DataItem& other);
    ~UINT32DataItem() override;
};

// A size, kept in 32 bits; otherwise the same as UINT32DataItem.
class ORVANTA_EXPORT SIZE_TDataItem : public NumericDataItem<std::uint32_t> {
public:
    using NumericDataItem<std::uint32_t>::NumericDataItem;
    // An object of this class is no UINT32DataItem to a dynamic cast, so code that tells kinds
    // apart needs a case for each.
    SIZE_TDataItem();
    SIZE_TDataItem(const SIZE_TDataItem& other);
    SIZE_TDataItem& operator=(const SIZE_TDataItem& other);
    ~SIZE_TDataItem() override;
};

} // namespace ORVANTA_CMN
