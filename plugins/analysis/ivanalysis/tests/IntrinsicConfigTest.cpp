// The intrinsic viscosity settings as text: defaults, reading back, the decimal point.

#include "plugins/analysis/ivanalysis/IntrinsicConfig.h"

#include "platform/system/tests/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <clocale>

#include <string>
#include <vector>

namespace {

// Splits a settings text at its vertical tabs. A tab ends a field rather than separating two, so
// "a\vb\v" gives two fields, "a\vb" only one, and an empty field is kept.
std::vector<std::wstring> fieldsOf(const std::wstring& text) {
    std::vector<std::wstring> fields;
    std::size_t from = 0;
    for (std::size_t end = text.find(L'\v'); end != std::wstring::npos; end = text.find(L'\v', from)) {
        fields.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return fields;
}

TEST(IntrinsicConfigTest, TheDefaultRecordWritesItsTwentyTwoFields) {
    const std::wstring text = CIntrinsicRunConfig().ToString();
    const std::vector<std::wstring> fields = fieldsOf(text);
    // Stops the test here on a wrong count, since the indexes below reach 21.
    ASSERT_EQ(fields.size(), 22u);
    // fieldsOf drops whatever follows the last tab, so the count alone would not show an
    // unterminated tail.
    EXPECT_EQ(text.back(), L'\v');
    EXPECT_EQ(fields[7], L"25.000000");
    EXPECT_EQ(fields[8], L"1");
    EXPECT_EQ(fields[10], L"0");
    EXPECT_EQ(fields[11], L"1");
    EXPECT_EQ(fields[16], L"3");
    for (int i : {19, 20, 21})
        EXPECT_EQ(fields[std::size_t(i)], L"1.000000000000000");
}

TEST(IntrinsicConfigTest, ATextReadsBackAndAShortTextChangesNothing) {
    CIntrinsicRunConfig config;
    config.Customer = L"ACME";
    config.Instruments = L"'A','B'";
    config.TargetTemperature = 40.5;
    config.Celsius = false;
    config.Flags = CIntrinsicRunConfig::kDynamicUpdate;
    config.DetermineMolecularWeight = true;
    config.MarkHouwinkK = 0.0003;
    config.DataPrecision = 5;
    CIntrinsicRunConfig read;
    read.FromString(config.ToString());
    // Comparing the written texts covers every stored field at once, but a setting that ToString
    // left out would go unnoticed.
    EXPECT_EQ(read.ToString(), config.ToString());

    std::wstring shorter = config.ToString();
    // Only the final tab goes: the values are all still there, but just 21 fields are terminated.
    // Not even the complete ones, such as the customer, may be taken over.
    shorter.erase(shorter.rfind(L'\v'));
    CIntrinsicRunConfig untouched;
    untouched.FromString(shorter);
    EXPECT_EQ(untouched.ToString(), CIntrinsicRunConfig().ToString());
}

// A text written where the decimal separator is a comma reads back the same numbers.
TEST(IntrinsicConfigTest, NumbersAreReadWithAFullStopOrAComma) {
    const struct {
        // The empty text must read as 0, not leave the default temperature of 25 standing.
        const wchar_t* written;
        double value;
    } cases[] = {{L"25.500000", 25.5}, {L"25,500000", 25.5}, {L"0,000300000000000", 0.0003}, {L"", 0}};
    for (const auto& c : cases) {
        std::vector<std::wstring> fields = fieldsOf(CIntrinsicRunConfig().ToString());
        fields[7] = c.written;
        fields[19] = c.written;
        std::wstring text;
        // The last field needs its tab too, or the text would count as short and change nothing.
        for (const std::wstring& field : fields)
            text += field + L'\v';
        CIntrinsicRunConfig config;
        config.FromString(text);
        EXPECT_DOUBLE_EQ(config.TargetTemperature, c.value) << c.written;
        EXPECT_DOUBLE_EQ(config.MarkHouwinkK, c.value) << c.written;
    }
}

// Whatever the user's regional settings, numbers are stored with a full stop, and the process's
// locale stays as it was.
TEST(IntrinsicConfigTest, NumbersAreWrittenWithAFullStopUnderADecimalComma) {
    platform::numbers::test::UserLocaleScope comma(platform::numbers::test::kDecimalCommaLocale);
    // Copied into a string because a later setlocale call may overwrite the buffer it returns.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    CIntrinsicRunConfig config;
    config.TargetTemperature = 37.5;
    config.MarkHouwinkA = 0.725;
    const std::vector<std::wstring> fields = fieldsOf(config.ToString());
    EXPECT_EQ(fields[7], L"37.500000");
    EXPECT_EQ(fields[20], L"0.725000000000000");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

} // namespace
