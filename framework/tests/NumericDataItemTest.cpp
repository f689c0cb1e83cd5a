/*
 * Checks how the numeric data items turn values into text and text into values, with a point or a
 * comma as the decimal separator. The first two tests are tables: each row builds a fresh item
 * under its own regional setting and compares the result as text. The later tests attach a
 * converter, which changes what is shown and entered while the stored value stays in its own unit.
 * They also check who shares a converter after a copy and which converters take a new parameter to
 * follow.
 */
#include "framework/NumericDataItems.h"

#include "platform/system/tests/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <functional>

namespace ORVANTA_CMN {
namespace {

// The items read and write as the user's regional settings say; each test chooses them.
class UserSettings {
public:
    // True picks the decimal comma locale, false the "C" locale with its decimal point. The tests
    // keep the object as a local for as long as items parse or print.
    explicit UserSettings(bool commaDecimal)
        : m_scope(commaDecimal ? platform::numbers::test::kDecimalCommaLocale : "C") {}

private:
    platform::numbers::test::UserLocaleScope m_scope;
};

// Only the value, the item's own format and the acceptable values vary. T is deduced from the
// argument, so a plain literal would arrive as an int; the tests cast it where the item is
// narrower, as in std::int8_t(-5).
template <class Item, class T>
std::shared_ptr<Item> makeItem(T value, const std::wstring& format = L"",
                               const std::vector<std::wstring>& acceptableValues = {}) {
    return std::make_shared<Item>(L"Label", L"Key", L"Description", L"Group", L"Group label", format, 1,
                                  value, UserAccessLevel0, acceptableValues, UITypeRange);
}

struct ToStringCase {
    const char* name;
    // A factory rather than a finished item, so that the item is created after the row's regional
    // setting is in force.
    std::function<std::shared_ptr<IConfigParameter>()> make;
    // Passed to toString(); when it is empty, the item's own format is used.
    std::wstring format;
    bool commaDecimal;
    std::wstring expected;
};

TEST(NumericDataItemTest, FormatsTheValueAsTheUsersSettingsSay) {
    // The 8-bit rows check the widening before printing: -5 as an int8 becomes 0xFFFFFFFB, while
    // 200 as a uint8 stays 200 and does not turn into -56. The last three rows check which format
    // wins: the argument first, then the item's own, and with neither the text is empty.
    const ToStringCase cases[] = {
        {"double, point", [] { return makeItem<DoubleDataItem>(12.5); }, L"%.3f", false, L"12.500"},
        {"double, comma", [] { return makeItem<DoubleDataItem>(12.5); }, L"%.3f", true, L"12,500"},
        {"float widened", [] { return makeItem<FloatDataItem>(0.25f); }, L"%.2f", true, L"0,25"},
        {"int8 sign-extended", [] { return makeItem<INT8DataItem>(std::int8_t(-5)); }, L"%X", false,
         L"FFFFFFFB"},
        {"uint8 zero-extended", [] { return makeItem<UINT8DataItem>(std::uint8_t(200)); }, L"%d", false,
         L"200"},
        {"int16", [] { return makeItem<INT16DataItem>(std::int16_t(-300)); }, L"%d", false, L"-300"},
        {"uint16", [] { return makeItem<UINT16DataItem>(std::uint16_t(65535)); }, L"%u", false, L"65535"},
        {"int32", [] { return makeItem<INT32DataItem>(std::int32_t(-70000)); }, L"%d", false, L"-70000"},
        {"uint32", [] { return makeItem<UINT32DataItem>(std::uint32_t(4294967295u)); }, L"%u", false,
         L"4294967295"},
        {"size", [] { return makeItem<SIZE_TDataItem>(std::uint32_t(7)); }, L"%04d", false, L"0007"},
        {"own format when none given", [] { return makeItem<UINT16DataItem>(std::uint16_t(42), L"%d"); }, L"",
         false, L"42"},
        {"argument overrides own format", [] { return makeItem<DoubleDataItem>(1.0, L"%.1f"); }, L"%.2f",
         false, L"1.00"},
        {"no format at all", [] { return makeItem<DoubleDataItem>(1.0); }, L"", false, L""},
    };
    for (const ToStringCase& c : cases) {
        SCOPED_TRACE(c.name);
        const UserSettings settings(c.commaDecimal);
        EXPECT_EQ(c.make()->toString(c.format), c.expected);
    }
}

struct SetValueCase {
    const char* name;
    std::function<std::shared_ptr<IConfigParameter>()> make; // holds 7 before the text is set
    std::wstring text;
    bool hex;
    bool commaDecimal;
    std::wstring format;
    std::wstring expected;
};

TEST(NumericDataItemTest, ReadsDecimalAndHexadecimalText) {
    // The factories all start from 7, so a refused text shows as an unchanged 7 and cannot be
    // mistaken for a parsed zero.
    const auto dbl = [] { return makeItem<DoubleDataItem>(7.0); };
    const auto u8 = [] { return makeItem<UINT8DataItem>(std::uint8_t(7)); };
    const auto i8 = [] { return makeItem<INT8DataItem>(std::int8_t(7)); };
    const auto i16 = [] { return makeItem<INT16DataItem>(std::int16_t(7)); };
    const auto u16 = [] { return makeItem<UINT16DataItem>(std::uint16_t(7)); };
    const auto u32 = [] { return makeItem<UINT32DataItem>(std::uint32_t(7)); };
    // Hexadecimal text is read as bytes, lowest first: 1234 gives the bytes 12 and 34 and so
    // 0x3412. An invalid low digit makes its whole byte FF, so 1G34 becomes 0x34FF; an invalid
    // high digit fills only the upper half, so G1 becomes F1. Decimal overflow depends on the
    // type: the uint8 keeps the low byte of 300, which is 300 - 256 = 44, while the int16 refuses
    // 70000 and keeps its value.
    const SetValueCase cases[] = {
        {"double, point", dbl, L"12.5", false, false, L"%.2f", L"12.50"},
        {"double, comma", dbl, L"12,5", false, true, L"%.2f", L"12,50"},
        {"double, point under comma locale read as stored texts have it", dbl, L"12.5", false, true, L"%.2f",
         L"12,50"},
        {"double, comma under point locale stops there", dbl, L"1,5", false, false, L"%.2f", L"1.00"},
        {"double, blanks and trailing text", dbl, L"  3.25xyz", false, false, L"%.2f", L"3.25"},
        {"double, hex flag ignored", dbl, L"1234", true, false, L"%.0f", L"1234"},
        {"double, not a number keeps value", dbl, L"abc", false, false, L"%.0f", L"7"},
        {"float", [] { return makeItem<FloatDataItem>(7.0f); }, L"-2,5", false, true, L"%.1f", L"-2,5"},
        {"uint16, blanks and trailing text", u16, L"  42abc", false, false, L"%d", L"42"},
        {"uint8 keeps the low byte", u8, L"300", false, false, L"%d", L"44"},
        {"int8 negative", i8, L"-1", false, false, L"%d", L"-1"},
        {"int16 out of range keeps value", i16, L"70000", false, false, L"%d", L"7"},
        {"int32", [] { return makeItem<INT32DataItem>(7); }, L"-2147483648", false, false, L"%d",
         L"-2147483648"},
        {"size", [] { return makeItem<SIZE_TDataItem>(std::uint32_t(7)); }, L"4294967295", false, false,
         L"%u", L"4294967295"},
        {"hex with prefix", u16, L"0x1234", true, false, L"%X", L"3412"},
        {"hex without prefix", u16, L"1234", true, false, L"%X", L"3412"},
        {"hex after leading junk", u16, L"xy0X1234", true, false, L"%X", L"3412"},
        {"hex, lower case", u16, L"abcd", true, false, L"%X", L"CDAB"},
        {"hex, 8-bit takes two digits", u8, L"0x12ab", true, false, L"%X", L"12"},
        {"hex, 32-bit byte order", u32, L"78563412", true, false, L"%X", L"12345678"},
        {"hex, signed 16-bit", i16, L"FFFF", true, false, L"%d", L"-1"},
        {"hex, signed 8-bit", i8, L"80", true, false, L"%d", L"-128"},
        {"hex, bad low digit", u16, L"1G34", true, false, L"%X", L"34FF"},
        {"hex, bad high digit", u8, L"G1", true, false, L"%X", L"F1"},
        {"hex, too few digits keeps value", u16, L"0x12", true, false, L"%X", L"7"},
    };
    for (const SetValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Reading and printing both depend on the setting, so it has to cover setValue() as well
        // as toString().
        const UserSettings settings(c.commaDecimal);
        const auto item = c.make();
        item->setValue(c.text, c.hex);
        EXPECT_EQ(item->toString(c.format), c.expected);
    }
}

// Stored in Celsius, shown in Fahrenheit; the offset can be changed in place.
class CelsiusToFahrenheit : public IConverter<double> {
public:
    double convert(double value, bool toStored) override {
        // A stored 100 is shown as 100 * 9 / 5 + 32 = 212, and an entered 212 is stored as (212 -
        // 32) * 5 / 9 = 100. The offset counts in display units, so it is added last and taken off
        // before scaling back.
        return toStored ? (value - 32.0 - m_offset) * 5.0 / 9.0 : value * 9.0 / 5.0 + 32.0 + m_offset;
    }
    double m_offset = 0.0;
};

TEST(NumericDataItemTest, ConvertsTextsIntoDisplayUnitsOnly) {
    const UserSettings settings(false);
    const auto item = makeItem<DoubleDataItem>(100.0, L"%.1f", {L"0", L"100"});
    const std::vector<std::wstring>& stored = item->acceptableValues();
    // Compares addresses, not contents: without a converter the display list is the stored list
    // itself.
    EXPECT_EQ(&item->acceptableValues(true), &stored); // no converter yet

    item->assignConverter(std::make_shared<CelsiusToFahrenheit>());
    EXPECT_EQ(item->toString(true, L""), L"212.0");
    EXPECT_EQ(item->getValue(), 100.0);
    EXPECT_EQ(item->toString(false, L""), L"100.0");
    // Converted texts are printed with the item's own "%.1f", hence 32.0 from the stored 0; the
    // stored texts keep their spelling.
    EXPECT_EQ(item->acceptableValues(true), (std::vector<std::wstring>{L"32.0", L"212.0"}));
    EXPECT_EQ(item->acceptableValues(), (std::vector<std::wstring>{L"0", L"100"}));

    // The leading true marks the text as display units, so 212 goes back through the converter
    // before it is stored.
    item->setValue(true, L"212", false);
    EXPECT_DOUBLE_EQ(item->getValue(), 100.0);
    item->setValue(L"50", false); // the plain interface never converts
    EXPECT_DOUBLE_EQ(item->getValue(), 50.0);
}

TEST(NumericDataItemTest, ConvertsIntegersToo) {
    class MinutesToSeconds : public IConverter<std::uint32_t> {
    public:
        std::uint32_t convert(std::uint32_t value, bool toStored) override {
            // Whole-number division: 120 seconds show as 2, and an entered 3 is stored as 180.
            // Seconds short of a full minute drop out of the display.
            return toStored ? value * 60 : value / 60;
        }
    };
    const auto item = makeItem<UINT32DataItem>(std::uint32_t(120), L"%u", {L"60", L"600"});
    item->assignConverter(std::make_shared<MinutesToSeconds>());
    EXPECT_EQ(item->toString(true, L""), L"2");
    EXPECT_EQ(item->acceptableValues(true), (std::vector<std::wstring>{L"1", L"10"}));
    item->setValue(true, L"3", false);
    EXPECT_EQ(item->getValue(), 180u);
}

TEST(NumericDataItemTest, CopiesShareTheConverterObject) {
    const UserSettings settings(false);
    const auto converter = std::make_shared<CelsiusToFahrenheit>();
    DoubleDataItem source(L"Label", L"Key", L"Description", L"Group", L"Group label", L"%.1f", 1, 0.0,
                          UserAccessLevel0, {}, UITypeRange);
    source.assignConverter(converter);
    DoubleDataItem copy(source);
    // Built empty and then assigned, to exercise assignment apart from the copy constructor; the
    // key check at the end shows that the description came along too.
    DoubleDataItem assigned;
    assigned = source;

    source.assignConverter(nullptr);
    EXPECT_EQ(source.toString(true, L""), L"0.0");
    EXPECT_EQ(copy.toString(true, L""), L"32.0");
    // Changes the one object that both copies hold: 0 is now shown as 0 * 9 / 5 + 32 + 1 = 33,
    // with neither item touched.
    converter->m_offset = 1.0;
    EXPECT_EQ(copy.toString(true, L""), L"33.0");
    EXPECT_EQ(assigned.toString(true, L""), L"33.0");
    EXPECT_EQ(assigned.itemDescription().key, L"Key");
}

// Passes values through unchanged and remembers the parameter it was handed. The second interface
// is what makes it take part in a reassignment; CelsiusToFahrenheit lacks it and is left alone.
class FollowingConverter : public IConverter<double>, public IParamConverterModifiable {
public:
    double convert(double value, bool) override { return value; }
    void reassignConverterDataItem(std::shared_ptr<IConfigParameter> parameter) override {
        m_units = parameter;
    }
    std::shared_ptr<IConfigParameter> m_units;
};

TEST(NumericDataItemTest, ReassignsOnlyConvertersThatFollowAParameter) {
    const auto units = makeItem<UINT16DataItem>(std::uint16_t(0));
    const auto item = makeItem<DoubleDataItem>(1.0);
    item->reassignConverterDataItem(units); // no converter: nothing happens
    item->assignConverter(std::make_shared<CelsiusToFahrenheit>());
    item->reassignConverterDataItem(units); // a converter that follows nothing

    const auto following = std::make_shared<FollowingConverter>();
    item->assignConverter(following);
    item->reassignConverterDataItem(units);
    EXPECT_EQ(following->m_units, units);
}

} // namespace
} // namespace ORVANTA_CMN
