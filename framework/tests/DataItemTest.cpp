// The items that show names or characters instead of numbers, and the text item.

#include "framework/BoolDataItem.h"
#include "framework/InstrumentAddressDataItem.h"
#include "framework/TemperatureUnitsDataItem.h"
#include "framework/TimeUnitsDataItem.h"
#include "framework/WStringDataItem.h"
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ORVANTA_CMN {
namespace {

// Pins the language to English around each test, since the names that items show and accept depend
// on it. A test that switches language needs no cleanup of its own: TearDown resets the override
// even after a failed assertion.
class DataItemTest : public testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("ORVANTA_LANG");
        platform::resources::setLanguageOverride("en");
    }
    void TearDown() override { platform::resources::setLanguageOverride(""); }

    static BoolDataItem makeBool(bool value) {
        return BoolDataItem(L"Label", L"Key", L"Description", L"Group", L"Group label", 1, value,
                            UserAccessLevel0);
    }
};

TEST_F(DataItemTest, BoolShowsAndTakesItsNames) {
    BoolDataItem item = makeBool(true);
    EXPECT_EQ(item.acceptableValues(), (std::vector<std::wstring>{L"False", L"True"}));
    EXPECT_EQ(item.uiType(), UITypeBool);
    EXPECT_EQ(item.format(), L"");

    // L and U change the case of the name; a numeric format such as %d has no effect on it, so
    // true still shows as True and not as 1.
    const std::pair<const wchar_t*, const wchar_t*> shown[] = {
        {L"", L"True"}, {L"L", L"true"}, {L"U", L"TRUE"}, {L"%d", L"True"}};
    for (const auto& [format, expected] : shown)
        EXPECT_EQ(item.toString(format), expected) << format;

    // One item takes the rows in turn, so their order matters: yes and the empty text name neither
    // value, and both arrive while the item holds true, which must remain.
    const std::pair<const wchar_t*, bool> taken[] = {{L"FALSE", false}, {L"TRUE", true}, {L"false", false},
                                                     {L"True", true},   {L"yes", true},  {L"", true}};
    for (const auto& [text, expected] : taken) {
        item.setValue(text, true);
        EXPECT_EQ(item.getValue(), expected) << text;
    }
}

TEST_F(DataItemTest, NamesFollowTheUserLanguage) {
    // Comes before the item is made, because the list of acceptable values takes its language at
    // construction.
    platform::resources::setLanguageOverride("ru");
    BoolDataItem item = makeBool(false);
    EXPECT_EQ(item.acceptableValues(), (std::vector<std::wstring>{L"Ложь", L"Истина"}));
    item.setValue(L"Истина", false);
    EXPECT_TRUE(item.getValue());
    EXPECT_EQ(item.toString(L"U"), L"Истина"); // only Latin letters change case

    TemperatureUnitsDataItem units(L"Label", L"Key", L"Description", L"Group", L"Group label", 1,
                                   TemperatureCelsius, UserAccessLevel0);
    units.setValue(L"Фаренгейт", false);
    EXPECT_EQ(units.getValue(), TemperatureFahrenheit);

    // Names are loaded anew at each conversion; the list stays as constructed.
    platform::resources::setLanguageOverride("en");
    // The value was set through the Russian name and is now shown in English: the item holds the
    // truth value, not the text it was given.
    EXPECT_EQ(item.toString(L""), L"True");
    EXPECT_EQ(item.acceptableValues().back(), L"Истина");
}

TEST_F(DataItemTest, UnitChoicesShowAndTakeTheirNames) {
    TemperatureUnitsDataItem temperature(L"Label", L"Key", L"Description", L"Group", L"Group label", 1,
                                         TemperatureCelsius, UserAccessLevel0);
    EXPECT_EQ(temperature.acceptableValues(), (std::vector<std::wstring>{L"Celsius", L"Fahrenheit"}));
    EXPECT_EQ(temperature.uiType(), UITypeList);
    // Names match without regard to case, and the value is the position in the list: fahrenheit
    // gives 1.
    temperature.setValue(L"fahrenheit", false);
    EXPECT_EQ(temperature.getValue(), 1);
    EXPECT_EQ(temperature.toString(L""), L"Fahrenheit");
    EXPECT_EQ(temperature.toString(true, L"U"), L"FAHRENHEIT");
    // Kelvin is not in the list, so the item keeps the 1 it had.
    temperature.setValue(true, L"Kelvin", false);
    EXPECT_EQ(temperature.getValue(), 1);

    TimeUnitsDataItem time(L"Label", L"Key", L"Description", L"Group", L"Group label", 1, TimeSeconds,
                           UserAccessLevel0);
    EXPECT_EQ(time.acceptableValues(), (std::vector<std::wstring>{L"Seconds", L"Minutes", L"Hours"}));
    time.setValue(L"Hours", false);
    EXPECT_EQ(time.getValue(), 2);
    EXPECT_EQ(time.toString(L"L"), L"hours");
    // Sets the number directly, past the name lookup. No name belongs to 7, as the list ends at
    // position 2, and the shown text is empty.
    time.setDataValue(7);
    EXPECT_EQ(time.toString(L""), L"");
}

// Here the value is the character's code and not its position: B is eleventh in the list, yet the
// item holds 66. The match is exact, so b is refused, unlike the unit names, which ignore case.
TEST_F(DataItemTest, InstrumentAddressTakesOnlyListedCharacters) {
    InstrumentAddressDataItem item(L"Label", L"Key", L"Description", L"Group", L"Group label", 1,
                                   InstrumentAddress0, UserAccessLevel0);
    const std::vector<std::wstring>& list = item.acceptableValues();
    // Stops the test on a short list, before list[10] could read past its end.
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list.front(), L"0");
    EXPECT_EQ(list[10], L"A");
    EXPECT_EQ(list.back(), L"F");
    EXPECT_EQ(item.uiType(), UITypeList);

    item.setValue(L"B", false);
    EXPECT_EQ(item.getValue(), 66);
    // A numeric format still gives the character, not 66.
    EXPECT_EQ(item.toString(L"%d"), L"B");
    EXPECT_EQ(item.toString(true, L""), L"B");
    for (const wchar_t* text : {L"b", L"G", L"", L"BB", L"42"}) {
        item.setValue(true, text, true);
        EXPECT_EQ(item.getValue(), 66) << text;
    }
}

TEST_F(DataItemTest, TextListsItsLengthLimitAndStoresAnyText) {
    WStringDataItem limited(L"Label", L"Key", L"Description", L"Group", L"Group label", 1, L"abc", 30, L"0-9",
                            UserAccessLevel0);
    // The limit comes first, as text. The second entry is empty even though this item was made
    // with 0-9.
    EXPECT_EQ(limited.acceptableValues(), (std::vector<std::wstring>{L"30", L""}));
    EXPECT_EQ(limited.uiType(), UITypeText);
    // Ten characters over the limit of 30: the item only reports its limit and stores the text
    // whole. The U format leaves the case of the text alone too.
    const std::wstring longText(40, L'x');
    limited.setValue(longText, true);
    EXPECT_EQ(limited.toString(L"U"), longText);

    WStringDataItem unlimited(L"Label", L"Key", L"Description", L"Group", L"Group label", 1, L"",
                              WStringDataItem::kNoLengthLimit, L"", UserAccessLevel0);
    EXPECT_EQ(unlimited.acceptableValues(), (std::vector<std::wstring>{L"", L""}));
}

} // namespace
} // namespace ORVANTA_CMN
