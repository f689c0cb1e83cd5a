/*
 * Runs the four converters as function objects over a table of inputs and results, then the
 * ConvertTemperature overloads that read a number from text, write one to text, or do both.
 * Formatted results are compared as whole strings, so padding, precision and decimal sign all
 * count. The last test sets a user locale with a decimal comma, which holds only while its scope
 * object lives.
 */
#include "utilities/TemperatureConverter.h"

#include "platform/system/tests/UserLocaleScope.h"
#include "utilities/ConvertDeltaToCelsius.h"
#include "utilities/ConvertDeltaToFahrenheit.h"
#include "utilities/ConvertToCelsius.h"
#include "utilities/ConvertToFahrenheit.h"

#include <gtest/gtest.h>

#include <ios>

namespace {

using namespace HVXCMN;

class CommaDecimal : public std::numpunct<wchar_t> {
protected:
    wchar_t do_decimal_point() const override { return L','; }
};

TEST(TemperatureConverterTest, Converters) {
    const ConvertToFahrenheit toF;
    const ConvertToCelsius toC;
    const ConvertDeltaToFahrenheit deltaToF;
    const ConvertDeltaToCelsius deltaToC;
    const struct {
        // A reference, so that one table can hold converters of different classes; they are
        // declared before the table and outlive it.
        const TempConverterBase& converter;
        double in;
        double out;
    } cases[] = {
        {toF, 100, 212}, {toF, -40, -40},    {toC, 212, 100},
        {toC, 32, 0},    {deltaToF, 10, 18}, {deltaToC, 18, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // Readings take the offset of 32 (100 * 9 / 5 + 32 = 212), differences do not (10 * 9 / 5
        // = 18).
        EXPECT_DOUBLE_EQ(c.converter(c.in), c.out);
    }
}

TEST(TemperatureConverterTest, ParsesAndFormatsTexts) {
    const ConvertToFahrenheit toF;
    EXPECT_DOUBLE_EQ(TemperatureConverter::ConvertTemperature(toF, L"  100", 0), 212);

    std::wstring out = L"old";
    // 37 * 9 / 5 + 32 = 98.6: four characters, so width 8 puts four blanks in front, and the old
    // text is replaced.
    TemperatureConverter::ConvertTemperature(toF, 37.0, out, std::ios_base::fixed, 1, 8,
                                             std::locale::classic());
    EXPECT_EQ(out, L"    98.6");

    // The locale owns the facet and deletes it, so nothing here has to.
    TemperatureConverter::ConvertTemperature(toF, 37.0, out, std::ios_base::fixed | std::ios_base::left, 2, 8,
                                             std::locale(std::locale::classic(), new CommaDecimal));
    EXPECT_EQ(out, L"98,60   ");

    // Width 0 adds no padding.
    TemperatureConverter::ConvertTemperature(ConvertToCelsius(), L"212", out, std::ios_base::fixed, 1, 0,
                                             std::locale::classic());
    EXPECT_EQ(out, L"100.0");
}

TEST(TemperatureConverterTest, ReadsTextsAsTheUserTypesThem) {
    const platform::numbers::test::UserLocaleScope comma(platform::numbers::test::kDecimalCommaLocale);
    const ConvertDeltaToFahrenheit toF;
    const struct {
        const wchar_t* text;
        double converted;
    } cases[] = {{L"1,5", 2.7}, {L"1.5", 2.7}, {L"x", 0}};
    // Comma and point both read as 1.5, and 1.5 * 9 / 5 = 2.7; a text without a number gives 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.converted);
        EXPECT_DOUBLE_EQ(TemperatureConverter::ConvertTemperature(toF, c.text, 0), c.converted);
    }
}

} // namespace
