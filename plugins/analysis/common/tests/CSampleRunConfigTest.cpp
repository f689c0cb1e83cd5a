// The sample-run report's settings record and its stored text.

#include "plugins/analysis/common/CSampleRunConfig.h"

#include "platform/system/tests/UserLocaleScope.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Fourteen or more fields make up the stored text, each closed by \v rather than separated by it:
// six strings, three switches, the window in days, the KV tolerance, the two bits of Flags, the
// report items and the KE tolerance as a fifteenth. The default window, 0.041666666666667 days, is
// one hour (1/24). The tests below read such texts over a record that differs everywhere, so a
// field left alone shows up when the record is written again.
const std::wstring kDefaultText = L"\v\v\v\v\v\v0\v1\v1\v0.041666666666667\v0.35\v1\v1\v\v3.00\v";

// A record whose every field differs from the defaults.
CSampleRunConfig changed() {
    CSampleRunConfig settings;
    settings.Instruments = L"'TLX62-A','TLX62-B'";
    settings.Tubes = L"'T1'";
    settings.Technicians = L"'Jo'";
    settings.SampleIds = L"'S*'";
    settings.StartTime = L"01/02/2026 03:04:05";
    settings.EndTime = L"02/03/2026 04:05:06";
    settings.ShowUnsuccessful = true;
    settings.ShowKinematic = false;
    settings.ShowCheck = false;
    settings.setWindow(0.5);
    settings.MaxKvDifference = 1.25;
    // The default is 3, so 0 clears both bits and fields 12 and 13 are both written as 0.
    settings.Flags = 0;
    settings.ReportItems = L"[KV,4,1,(mm2/s)][Sample ID,,,]";
    settings.MaxKePercent = 7.5;
    return settings;
}

TEST(CSampleRunConfigTest, TheDefaultRecordWritesItsTextAndReadsItBack) {
    EXPECT_EQ(CSampleRunConfig().ToString(), kDefaultText);
    CSampleRunConfig settings = changed();
    // Reading into a fresh record would pass even if nothing were read; here the empty fields have
    // to clear the old strings too.
    settings.FromString(kDefaultText);
    EXPECT_EQ(settings.ToString(), kDefaultText);
    // Field 12 gives bit 0 and field 13 gives bit 1, so two ones make 1 + 2 = 3.
    EXPECT_EQ(settings.Flags, 3u);
    EXPECT_TRUE(settings.TimeWindow.valid);
}

TEST(CSampleRunConfigTest, AStoredTextComesBackByteForByte) {
    const std::wstring text = changed().ToString();
    // The window is written with 15 decimals and the tolerances with two, so 7.5 is stored as
    // 7.50.
    EXPECT_EQ(text, L"'TLX62-A','TLX62-B'\v'T1'\v'Jo'\v'S*'\v01/02/2026 03:04:05\v02/03/2026 04:05:06\v1\v0\v0\v"
                    L"0.500000000000000\v1.25\v0\v0\v[KV,4,1,(mm2/s)][Sample ID,,,]\v7.50\v");
    CSampleRunConfig settings;
    settings.FromString(text);
    EXPECT_EQ(settings.ToString(), text);
}

TEST(CSampleRunConfigTest, ShortLongAndGarbledTexts) {
    struct Case {
        const wchar_t* text;
        const wchar_t* expected; // the record read over changed(), written again
    };
    // The cases hold pointers into this string, so it has to outlive them.
    const std::wstring changedText = changed().ToString();
    const Case cases[] = {
        // Fewer than 14 fields: nothing changes.
        {L"", changedText.c_str()},
        {L"\v\v\v\v\v\v1\v1\v1\v0.5\v0.5\v1\v1\v", changedText.c_str()},
        // Exactly 14 fields: the KE tolerance stays.
        {L"A\v\v\v\v\v\v1\v1\v1\v0.5\v0.5\v1\v1\v[KV,4,1,]\v",
         L"A\v\v\v\v\v\v1\v1\v1\v0.500000000000000\v0.50\v1\v1\v[KV,4,1,]\v7.50\v"},
        // 16 and more fields read as 15; a field without its terminator is ignored.
        {L"\v\v\v\v\v\v0\v1\v1\v0.1\v0.35\v1\v1\v\v2\vextra\vmore\vtail",
         L"\v\v\v\v\v\v0\v1\v1\v0.100000000000000\v0.35\v1\v1\v\v2.00\v"},
        // 7 reads as true; 3 sets bit 0 only (bit 1 from field 13's bit 0); garbage reads as 0.
        {L"\v\v\v\v\v\v7\vx\v1\vabc\v-\v3\v2\v\v\v", L"\v\v\v\v\v\v1\v0\v1\v0.000000000000000\v0.00\v1\v0\v\v0.00\v"},
        // Numbers stored under a decimal comma read as well.
        {L"\v\v\v\v\v\v0\v1\v1\v0,5\v0,75\v1\v1\v\v4,5\v",
         L"\v\v\v\v\v\v0\v1\v1\v0.500000000000000\v0.75\v1\v1\v\v4.50\v"},
    };
    for (const Case& c : cases) {
        CSampleRunConfig settings = changed();
        settings.FromString(c.text);
        EXPECT_EQ(settings.ToString(), c.expected) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(CSampleRunConfigTest, AWindowBeyondTheSpanRangeIsInvalid) {
    CSampleRunConfig settings;
    // The limit is 3615897 days in either direction: half a day more is invalid, while exactly
    // that many, here negative, is valid again on the same record.
    settings.FromString(L"\v\v\v\v\v\v0\v1\v1\v3615897.5\v0.35\v1\v1\v\v3\v");
    EXPECT_FALSE(settings.TimeWindow.valid);
    settings.FromString(L"\v\v\v\v\v\v0\v1\v1\v-3615897\v0.35\v1\v1\v\v3\v");
    EXPECT_TRUE(settings.TimeWindow.valid);
}

TEST(CSampleRunConfigTest, NumbersAreStoredWithAPointUnderADecimalCommaLocale) {
    // A later setlocale call may overwrite the returned buffer, so the name is copied.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    platform::numbers::test::requireDecimalCommaLocale();
    ASSERT_NE(std::setlocale(LC_ALL, platform::numbers::test::kDecimalCommaLocale), nullptr);
    const std::wstring text = CSampleRunConfig().ToString();
    CSampleRunConfig settings = changed();
    // The window has a point and the KV tolerance a comma; both must read correctly whatever the
    // locale.
    settings.FromString(L"\v\v\v\v\v\v0\v1\v1\v0.25\v0,5\v1\v1\v\v1.5\v");
    // The locale belongs to the whole process, so it is put back before the checks run.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(text, kDefaultText);
    EXPECT_DOUBLE_EQ(settings.TimeWindow.days, 0.25);
    EXPECT_DOUBLE_EQ(settings.MaxKvDifference, 0.5);
    EXPECT_DOUBLE_EQ(settings.MaxKePercent, 1.5);
}

} // namespace
