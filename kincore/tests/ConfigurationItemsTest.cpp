/*
 * Checks the list parameters for preheat type, target bulb, tube type and test method, which keep
 * a stored value and turn it into a text, in some cases a different one for display. Add functions
 * put an item into a map under its key, Copy functions make a separate item, and a Modify function
 * renames a method inside an item. The fixture gives each test a new database and switches on the
 * archive flags, since test method items take the users' names from there.
 */
#include "kincore/PreheatTypeDataItem.h"
#include "kincore/TargetBulbDataItem.h"
#include "kincore/TestMethodNameDataItem.h"
#include "kincore/TubeTypeNameDataItem.h"

#include "appcore/tests/ArchiveTestSupport.h"
#include "framework/NumericDataItems.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/InterimMethodNameArchive.h"
#include "kincore/MethodNameData.h"
#include "kincore/SingleBulbOpticalUbbelohde.h"
#include "kincore/TwoBulb15KThermalUbbelohde.h"
#include "platform/system/Resources.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

namespace {

using namespace KV_COMMON;
using ORVANTA_CMN::ActionDescription;
using ORVANTA_CMN::ConfigParameterMap;
using ORVANTA_CMN::IConfigParameter;
using ORVANTA_CMN::IConvertibleParameter;
using Names = std::vector<std::wstring>;

class ConfigurationItemsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts are English, so the language must not depend on the machine.
        platform::resources::setLanguageOverride("en");
        // A method name stored by one test would otherwise show up as a display name in the next.
        archivetest::TestHome::instance().recreateDatabase();
        ArchiveFactory::m_databaseExists = true;
        ArchiveFactory::m_useInterimArchive = true;
    }
    // The flags and the language are shared by the whole process, so they are put back here for
    // the tests that follow, even when an expectation has failed.
    void TearDown() override {
        ArchiveFactory::m_databaseExists = false;
        ArchiveFactory::m_useInterimArchive = false;
        platform::resources::setLanguageOverride("");
    }

    // The fourth text is the internal name that an item stores, the fifth the name shown until a
    // user's name replaces it. The pairs are spelled differently, so that a mix-up of the two
    // fails a test.
    static std::vector<ActionDescription> methods() {
        return {ActionDescription{L"", L"Base oil tests.", L"", L"BaseOils", L"Base Oils", 3, 3},
                ActionDescription{L"", L"A user method.", L"", L"UserKV1", L"User KV 1", 3, 11}};
    }
};

TEST_F(ConfigurationItemsTest, AddStoresUnderTheKeyWithTheTextsInConstructorOrder) {
    ConfigParameterMap map;
    // Single texts go in as label, description, key, classification and group label, but an
    // ItemDescription takes classification, description, group label, key and label. All of them
    // are strings, so a swapped pair still compiles; the loop below catches it for both forms.
    AddPreheatType(map, SerializePreheat, 7, L"Label", L"Help", L"Preheat Type", L"Test", L"Test group",
                   ORVANTA_CMN::UserAccessLevel2, {});
    AddTargetBulb(map, Bulb2, 8,
                  ORVANTA_CMN::ItemDescription(L"Test", L"Help", L"Test group", L"Target Bulb", L"Label"),
                  ORVANTA_CMN::UserAccessLevel0);
    ASSERT_EQ(map.size(), 2u);
    for (const auto& [key, item] : map) {
        SCOPED_TRACE(key);
        EXPECT_EQ(item->itemDescription().key, key);
        EXPECT_EQ(item->itemDescription().label, L"Label");
        EXPECT_EQ(item->itemDescription().description, L"Help");
        EXPECT_EQ(item->itemDescription().classification, L"Test");
        EXPECT_EQ(item->itemDescription().classificationLabel, L"Test group");
        EXPECT_EQ(item->uiType(), ORVANTA_CMN::UITypeList);
    }
    EXPECT_EQ(map.at(L"Preheat Type")->toString(L""), L"Serialize Preheat");
    EXPECT_EQ(map.at(L"Preheat Type")->id(), 7u);
    EXPECT_EQ(map.at(L"Target Bulb")->toString(L""), L"Bulb 2");

    // A second Add under the same key replaces the item.
    AddTargetBulb(map, AutoBulb, 8, L"Label", L"Help", L"Target Bulb", L"Test", L"Test group",
                  ORVANTA_CMN::UserAccessLevel0);
    EXPECT_EQ(map.at(L"Target Bulb")->toString(L""), L"Auto Bulb");
}

TEST_F(ConfigurationItemsTest, PreheatOffersTheTypesNotExcludedButShowsAnyValue) {
    PreheatTypeDataItem item(L"l", L"k", L"d", L"c", L"g", 1, PreheatForMaximumTime,
                             ORVANTA_CMN::UserAccessLevel0, {PreheatMinimumTimeOnly, PreheatForMaximumTime});
    // The starting value is itself excluded: it is missing from the offered list, yet the item
    // still shows its name.
    EXPECT_EQ(item.acceptableValues(), (Names{L"No Preheat", L"Serialize Preheat"}));
    EXPECT_EQ(item.toString(L""), L"Preheat for Maximum Time");

    item.setValue(L"Preheat Minimum Time Only", false); // excluded names are still understood
    EXPECT_EQ(item.getValue(), PreheatMinimumTimeOnly);
    item.setValue(true, L"Serialize Preheat", false);
    EXPECT_EQ(item.getValue(), SerializePreheat);
    // An unknown text is passed over without an error, and the value set before stays.
    item.setValue(L"Warm it up", false);
    EXPECT_EQ(item.getValue(), SerializePreheat);

    // Setting the number directly is not checked against the known types. The 9 is kept, as the
    // copy below shows, and only the text falls back to No Preheat.
    item.setDataValue(9);
    EXPECT_EQ(item.toString(L""), L"No Preheat");

    // The copy must take over the excluded types and the raw value, including one that has no
    // name.
    const auto copy = std::dynamic_pointer_cast<PreheatTypeDataItem>(
        CopyPreheatTypeItem(std::make_shared<PreheatTypeDataItem>(item)));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->acceptableValues(), item.acceptableValues());
    EXPECT_EQ(copy->getValue(), 9);
    // An item of another kind gives a null pointer, so callers have to test the result.
    EXPECT_FALSE(CopyPreheatTypeItem(std::make_shared<TargetBulbDataItem>()));
}

TEST_F(ConfigurationItemsTest, TargetBulbNamesAllSixAndNothingElse) {
    TargetBulbDataItem item(L"l", L"k", L"d", L"c", L"g", 1, NoBulb, ORVANTA_CMN::UserAccessLevel0);
    EXPECT_EQ(item.acceptableValues(),
              (Names{L"No Bulb", L"Bulb 1", L"Bulb 2", L"Bulb 3", L"Auto Bulb", L"Last Bulb"}));
    item.setValue(L"Last Bulb", false);
    EXPECT_EQ(item.getValue(), LastBulb);
    item.setValue(L"Bulb 4", false);
    EXPECT_EQ(item.getValue(), LastBulb);
    // No bulb has the number 6, so both texts are empty; unlike the preheat type, this item has no
    // name to fall back on.
    item.setDataValue(6);
    EXPECT_EQ(item.toString(L""), L"");
    EXPECT_EQ(item.toString(true, L""), L"");

    platform::resources::setLanguageOverride("ru");
    item.setDataValue(Bulb1);
    // The item was made while the language was English, so the name has to be looked up when the
    // text is asked for and not when the item is built.
    EXPECT_EQ(item.toString(L""), L"Колба 1");
}

TEST_F(ConfigurationItemsTest, TubeTypeAcceptsIdentifiersPlainAndNamesForDisplay) {
    // The two types have the identifiers 1 and 3, which leaves 2 as a number in between that the
    // item must refuse.
    const std::vector<TubeTypeDescription> types{TwoBulb15KThermalUbbelohde::tubeTypeDescription(),
                                                 SingleBulbOpticalUbbelohde::tubeTypeDescription()};
    ConfigParameterMap map;
    AddTubeTypeName(map, 1, types, 5, L"Tube", L"Help", L"Tube Type", L"Tube", L"Tube group", L"%d",
                    ORVANTA_CMN::UserAccessLevel2);
    const auto item = map.at(L"Tube Type");
    // The same object seen through its second interface: with true as first argument the texts are
    // names for display, otherwise they are the stored identifiers.
    const auto convertible = std::dynamic_pointer_cast<IConvertibleParameter>(item);
    ASSERT_TRUE(convertible);

    EXPECT_EQ(item->acceptableValues(), (Names{L"1", L"3"}));
    EXPECT_EQ(convertible->acceptableValues(true), (Names{types[0].name(), types[1].name()}));
    EXPECT_EQ(item->toString(L""), L"1");
    EXPECT_EQ(convertible->toString(true, L""), types[0].name());

    item->setValue(L"3", false);
    EXPECT_EQ(item->toString(L""), L"3");
    convertible->setValue(true, L"1", false); // an identifier is not a display name
    EXPECT_EQ(item->toString(L""), L"3");
    convertible->setValue(true, types[0].name(), false);
    EXPECT_EQ(item->toString(L""), L"1");
    item->setValue(L"2", false); // no such type here
    convertible->setValue(true, L"2", false);
    EXPECT_EQ(item->toString(L""), L"1");

    // Goes past the check that refused the text 2 above. The item then has no display name to show
    // but still gives its number as plain text, and the copy keeps it.
    std::dynamic_pointer_cast<ORVANTA_CMN::UINT16DataItem>(item)->setDataValue(2);
    EXPECT_EQ(convertible->toString(true, L""), L"");

    const auto copy = CopyTubeTypeNameItem(item);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->acceptableValues(), item->acceptableValues());
    EXPECT_EQ(copy->toString(L""), L"2");
}

TEST_F(ConfigurationItemsTest, TestMethodShowsTheUsersNameAndStoresTheInternalName) {
    // Stored before the item is made, so that the item finds it: Crude A then stands in for User
    // KV 1, while the internal name UserKV1 stays.
    InterimMethodNameArchive().storeData(MethodNameData(L"Crude A", L"Crude oils", L"UserKV1"));

    ConfigParameterMap map;
    AddTestMethodName(map, L"BaseOils", methods(), 4,
                      ORVANTA_CMN::ItemDescription(L"Method", L"Help", L"Methods", L"Test Method", L"Method"),
                      ORVANTA_CMN::UserAccessLevel0);
    const auto item = map.at(L"Test Method");
    const auto convertible = std::dynamic_pointer_cast<IConvertibleParameter>(item);
    ASSERT_TRUE(convertible);
    EXPECT_EQ(item->uiType(), ORVANTA_CMN::UITypeList);

    EXPECT_EQ(convertible->acceptableValues(true), (Names{L"Base Oils", L"Crude A"}));
    EXPECT_EQ(convertible->acceptableValues(false), (Names{L"BaseOils", L"UserKV1"}));

    convertible->setValue(true, L"Crude A", false);
    EXPECT_EQ(item->toString(L""), L"UserKV1");
    EXPECT_EQ(convertible->toString(true, L""), L"Crude A");

    // User KV 1 was the method's own display name. Once the user's name has taken its place, it is
    // refused like any unknown text, in both the display and the plain form.
    for (const wchar_t* unknown : {L"Nothing", L"User KV 1"}) {
        convertible->setValue(true, unknown, false);
        item->setValue(unknown, false);
        EXPECT_EQ(item->toString(L""), L"UserKV1") << unknown;
    }
    item->setValue(L"Crude A", false); // plain texts are internal names
    EXPECT_EQ(item->toString(L""), L"UserKV1");

    // Set without a check, like the numbers above. A name that belongs to no method gives an empty
    // text both ways, where the tube type item still shows its number.
    std::dynamic_pointer_cast<TestMethodNameDataItem>(item)->setDataValue(L"Gone");
    EXPECT_EQ(item->toString(L""), L"");
    EXPECT_EQ(convertible->toString(true, L""), L"");
}

TEST_F(ConfigurationItemsTest, ModifyRenamesOneMethodAndCopyReadsTheArchiveAgain) {
    auto item = std::make_shared<TestMethodNameDataItem>(methods(), L"l", L"k", L"d", L"c", L"g", 1,
                                                         L"UserKV1", ORVANTA_CMN::UserAccessLevel0);
    // No method has this internal name, so the call changes nothing and does not throw.
    ModifyTestMethodNameItem(item, L"UserKV9", L"Never", L"Not there");
    EXPECT_EQ(item->acceptableValues(true), (Names{L"Base Oils", L"User KV 1"}));
    EXPECT_EQ(item->methods(), methods());

    ModifyTestMethodNameItem(item, L"UserKV1", L"Fuel B", L"Bunker fuels");
    EXPECT_EQ(item->acceptableValues(true), (Names{L"Base Oils", L"Fuel B"}));
    // Only the description and the display name change; the internal name, by which stored values
    // find their method, and the two numbers stay.
    EXPECT_EQ(item->methods()[1],
              (ActionDescription{L"", L"Bunker fuels", L"", L"UserKV1", L"Fuel B", 3, 11}));

    // The copy takes its display names from the archive, which holds no user name yet.
    const auto copy = std::dynamic_pointer_cast<TestMethodNameDataItem>(CopyTestMethodNameItem(item));
    ASSERT_TRUE(copy);
    // The archive has nothing for UserKV1, so Fuel B comes from the method list that the copy took
    // over from the item.
    EXPECT_EQ(copy->acceptableValues(true), (Names{L"Base Oils", L"Fuel B"}));
    EXPECT_EQ(copy->toString(L""), L"UserKV1");
    EXPECT_NE(copy, item);

    EXPECT_FALSE(CopyTestMethodNameItem(std::make_shared<TargetBulbDataItem>()));
    // A wrong kind of item is an exception here, whereas the Copy function answers it with a null
    // pointer.
    EXPECT_THROW(ModifyTestMethodNameItem(std::make_shared<TargetBulbDataItem>(), L"UserKV1", L"a", L"b"),
                 HVXCMN::HVXInvalidArgumentException);
}

TEST_F(ConfigurationItemsTest, WithoutArchivesTheMethodsKeepTheirOwnNames) {
    InterimMethodNameArchive().storeData(MethodNameData(L"Crude A", L"Crude oils", L"UserKV1"));
    // Switched off only after the name has been stored and before the item is made, so the record
    // exists but is not used.
    ArchiveFactory::m_databaseExists = false;
    const TestMethodNameDataItem item(methods(), L"l", L"k", L"d", L"c", L"g", 1, L"UserKV1",
                                      ORVANTA_CMN::UserAccessLevel0);
    EXPECT_EQ(item.acceptableValues(true), (Names{L"Base Oils", L"User KV 1"}));
}

} // namespace
