/*
 * Checks the functions that add typed items to a parameter map and those that copy one item into a
 * new object. A table runs through the kinds with the same steps: add, look up by key, copy,
 * compare. Further tests pin down what a copy takes along, which depends on the kind, and what
 * happens with a repeated key or an item of the wrong class. Expected texts are English with a
 * decimal point, so the fixture fixes language and locale for the run of each test.
 */
#include "framework/ConfigParameterMap.h"

#include "framework/BoolDataItem.h"
#include "framework/InstrumentAddressDataItem.h"
#include "framework/NumericDataItems.h"
#include "framework/TemperatureUnitsDataItem.h"
#include "framework/TimeUnitsDataItem.h"
#include "framework/WStringDataItem.h"
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <locale>
#include <typeinfo>

namespace ORVANTA_CMN {
namespace {

// Arguments run group, description, group label, key, label. The map key is therefore "Temperature
// Offset", the fourth, and not the longer label after it.
const ItemDescription kDescription(L"Temperature", L"Calibration offset for the given Target Temperature.",
                                   L"Temperature group", L"Temperature Offset",
                                   L"Temperature Calibration Offset");
// Not enforced when an item is added: the signed kinds below are added with -3, -5 and -7 and must
// show those values unchanged.
const std::vector<std::wstring> kRange{L"0", L"100"};

class ConfigParameterMapTest : public testing::Test {
protected:
    // std::locale::global returns the locale it replaces, which is kept for the destructor. The
    // classic locale gives "1.5" with a point, and the language setting gives words such as "True"
    // and "Fahrenheit".
    ConfigParameterMapTest() : m_previous(std::locale::global(std::locale::classic())) {
        ::unsetenv("ORVANTA_LANG");
        platform::resources::setLanguageOverride("en");
    }
    // Locale and language override are global to the process, so they are reset here to keep later
    // tests from depending on this one.
    ~ConfigParameterMapTest() override {
        platform::resources::setLanguageOverride("");
        std::locale::global(m_previous);
    }

    // Resolves the weak links to raw pointers, keeping order and duplicates, so that lists can be
    // compared by identity. An expired link shows up as null. The pointers are good only while the
    // test itself holds the friends.
    static std::vector<IConfigParameter*> friendsOf(const IConfigParameter& parameter) {
        std::vector<std::weak_ptr<IConfigParameter>> links;
        parameter.friends(links);
        std::vector<IConfigParameter*> locked;
        for (const auto& link : links)
            locked.push_back(link.lock().get());
        return locked;
    }

    ConfigParameterMap m_map;

private:
    std::locale m_previous;
};

struct KindCase {
    const char* name;
    std::function<void(ConfigParameterMap&)> add; // adds under kDescription.key, value shown as "expected"
    std::function<std::shared_ptr<IConfigParameter>(std::shared_ptr<IConfigParameter>)> copy;
    // A reference suffices, because objects named by typeid live until the program ends.
    const std::type_info& type;
    std::wstring expected;
};

TEST_F(ConfigParameterMapTest, EveryKindIsAddedAndCopiedAsItsOwnClass) {
    const auto l0 = UserAccessLevel0;
    const auto r = UITypeRange;
    // The adding lambdas capture by reference and are called only inside this test, while l0 and r
    // still exist. Each row pairs an add function with the copy function of the same kind.
    const KindCase cases[] = {
        {"double", [&](auto& m) { AddDouble(m, 1.5, 1, kDescription, L"%.1f", l0, kRange, r); },
         CopyDoubleItem, typeid(DoubleDataItem), L"1.5"},
        {"float", [&](auto& m) { AddFloat(m, 2.5f, 1, kDescription, L"%.1f", l0, kRange, r); }, CopyFloatItem,
         typeid(FloatDataItem), L"2.5"},
        {"int8", [&](auto& m) { AddINT8(m, -3, 1, kDescription, L"%d", l0, kRange, r); }, CopyINT8Item,
         typeid(INT8DataItem), L"-3"},
        {"uint8", [&](auto& m) { AddUINT8(m, 4, 1, kDescription, L"%d", l0, kRange, r); }, CopyUINT8Item,
         typeid(UINT8DataItem), L"4"},
        {"int16", [&](auto& m) { AddINT16(m, -5, 1, kDescription, L"%d", l0, kRange, r); }, CopyINT16Item,
         typeid(INT16DataItem), L"-5"},
        {"uint16", [&](auto& m) { AddUINT16(m, 6, 1, kDescription, L"%d", l0, kRange, r); }, CopyUINT16Item,
         typeid(UINT16DataItem), L"6"},
        {"int32", [&](auto& m) { AddINT32(m, -7, 1, kDescription, L"%d", l0, kRange, r); }, CopyINT32Item,
         typeid(INT32DataItem), L"-7"},
        {"uint32", [&](auto& m) { AddUINT32(m, 8, 1, kDescription, L"%u", l0, kRange, r); }, CopyUINT32Item,
         typeid(UINT32DataItem), L"8"},
        {"size", [&](auto& m) { AddSIZE_T(m, 9, 1, kDescription, L"%u", l0, kRange, r); }, CopySIZE_TItem,
         typeid(SIZE_TDataItem), L"9"},
        {"bool", [&](auto& m) { AddBool(m, true, 1, kDescription, l0); }, CopyBoolItem, typeid(BoolDataItem),
         L"True"},
        {"address", [&](auto& m) { AddInstrumentAddress(m, InstrumentAddressC, 1, kDescription, l0); },
         CopyInstrumentAddressItem, typeid(InstrumentAddressDataItem), L"C"},
        {"temperature units",
         [&](auto& m) { AddTemperatureUnits(m, TemperatureFahrenheit, 1, kDescription, l0); },
         CopyTemperatureUnitsItem, typeid(TemperatureUnitsDataItem), L"Fahrenheit"},
        {"time units", [&](auto& m) { AddTimeUnits(m, TimeMinutes, 1, kDescription, l0); }, CopyTimeUnitsItem,
         typeid(TimeUnitsDataItem), L"Minutes"},
        {"text", [&](auto& m) { AddWString(m, L"abc", 1, kDescription, 10, L"", l0); }, CopyWStringItem,
         typeid(WStringDataItem), L"abc"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map for each row, since all rows use the same key and an earlier item would
        // otherwise be replaced unnoticed.
        ConfigParameterMap map;
        c.add(map);
        ASSERT_EQ(map.size(), 1u);
        const std::shared_ptr<IConfigParameter> item = map.at(kDescription.key);
        // Applied to a reference to a polymorphic object, typeid gives the object's actual class.
        // Applied to the shared_ptr, it would give the pointer's type for every row.
        const IConfigParameter& itemRef = *item;
        EXPECT_EQ(typeid(itemRef), c.type);
        EXPECT_EQ(item->itemDescription(), kDescription);

        const std::shared_ptr<IConfigParameter> copy = c.copy(item);
        ASSERT_TRUE(copy);
        // Compares pointers, so handing back the source itself would fail even though its contents
        // match.
        EXPECT_NE(copy, item);
        const IConfigParameter& copyRef = *copy;
        EXPECT_EQ(typeid(copyRef), c.type);
        EXPECT_EQ(copy->itemDescription(), kDescription);
        EXPECT_EQ(copy->toString(L""), c.expected);
        EXPECT_EQ(copy->acceptableValues(), item->acceptableValues());
        EXPECT_EQ(copy->uiType(), item->uiType());
        EXPECT_EQ(copy->id(), 1u);
    }
}

TEST_F(ConfigParameterMapTest, TextFormTakesLabelDescriptionKeyInThatOrder) {
    // All five texts have the same type, so a mix-up of their order would compile. Each text names
    // its own role, and the description built from them lists the same texts in a different order.
    AddUINT16(m_map, 3, 4, L"Label", L"Description", L"Key", L"Group", L"Group label", L"%d",
              UserAccessLevel2, kRange, UITypeRange);
    AddBool(m_map, false, 5, L"Bool label", L"Bool description", L"Bool key", L"Group", L"Group label",
            UserAccessLevel1);
    EXPECT_EQ(m_map.at(L"Key")->itemDescription(),
              ItemDescription(L"Group", L"Description", L"Group label", L"Key", L"Label"));
    EXPECT_EQ(m_map.at(L"Key")->userAccessLevel(), UserAccessLevel2);
    EXPECT_EQ(m_map.at(L"Bool key")->itemDescription(),
              ItemDescription(L"Group", L"Bool description", L"Group label", L"Bool key", L"Bool label"));
    EXPECT_EQ(m_map.at(L"Bool key")->userAccessLevel(), UserAccessLevel1);
}

TEST_F(ConfigParameterMapTest, SameKeyReplacesAndKeysAreCaseSensitive) {
    AddUINT16(m_map, 1, 1, kDescription, L"%d", UserAccessLevel0, kRange, UITypeRange);
    // Holding the first item keeps it alive after its key is taken over. It still shows "1"
    // afterwards, so adding puts a new object in the map and does not write into the old one.
    const std::shared_ptr<IConfigParameter> first = m_map.at(kDescription.key);
    AddUINT16(m_map, 2, 1, kDescription, L"%d", UserAccessLevel0, kRange, UITypeRange);
    ASSERT_EQ(m_map.size(), 1u);
    EXPECT_EQ(m_map.at(kDescription.key)->toString(L""), L"2");
    EXPECT_EQ(first->toString(L""), L"1");

    // Differs from the first key only in its capitals, and becomes a second entry.
    AddUINT16(m_map, 3, 1, L"Label", L"Description", L"temperature offset", L"", L"", L"%d", UserAccessLevel0,
              kRange, UITypeRange);
    EXPECT_EQ(m_map.size(), 2u);
}

// Shows a value ten higher than it is stored, which makes it plain from the text whether the
// converter was used.
class AddTen : public IConverter<double> {
public:
    double convert(double value, bool toStored) override { return toStored ? value - 10 : value + 10; }
};

TEST_F(ConfigParameterMapTest, NumericCopyIsIndependentButSharesConverterAndFriends) {
    AddDouble(m_map, 1.0, 1, kDescription, L"%.1f", UserAccessLevel0, kRange, UITypeRange);
    const auto source = std::dynamic_pointer_cast<DoubleDataItem>(m_map.at(kDescription.key));
    const auto friendA = std::make_shared<BoolDataItem>();
    const auto friendB = std::make_shared<BoolDataItem>();
    source->addFriend(friendA);
    source->addFriend(friendB);
    source->assignConverter(std::make_shared<AddTen>());
    source->setUserAccessLevel(UserAccessLevel3);
    source->setFormat(L"%.2f");

    const auto copy = std::dynamic_pointer_cast<DoubleDataItem>(CopyDoubleItem(source));
    ASSERT_TRUE(copy);
    // The stored 1.0 passes through the shared converter to 11 and is printed with the changed
    // format "%.2f", so one text proves that value, converter and format were all copied.
    EXPECT_EQ(copy->toString(true, L""), L"11.00");
    EXPECT_EQ(copy->userAccessLevel(), UserAccessLevel3);
    EXPECT_EQ(friendsOf(*copy), (std::vector<IConfigParameter*>{friendA.get(), friendB.get()}));

    // From here the copy is altered to show that the source does not follow: the converter object
    // is shared, but each item has its own link to it, its own value and its own range.
    copy->assignConverter(nullptr);
    copy->setValue(L"5", false);
    copy->setAcceptableValues({});
    EXPECT_EQ(source->toString(true, L""), L"11.00");
    EXPECT_EQ(source->acceptableValues(), kRange);
}

TEST_F(ConfigParameterMapTest, ChoiceCopiesKeepFriendsBoolAndTextCopiesDoNot) {
    AddUINT8(m_map, 1, 1, kDescription, L"%d", UserAccessLevel0, kRange, UITypeRange);
    AddTemperatureUnits(m_map, TemperatureFahrenheit, 2, L"Units", L"", L"Units", L"", L"", UserAccessLevel0);
    AddBool(m_map, true, 3, L"Flag", L"", L"Flag", L"", L"", UserAccessLevel0);
    AddWString(m_map, L"x", 4, L"Text", L"", L"Text", L"", L"", 30, L"", UserAccessLevel0);
    const auto other = std::make_shared<BoolDataItem>();
    for (auto& [key, parameter] : m_map) {
        parameter->addFriend(other);
        // Added twice on purpose: the list of friends keeps duplicates, and a copy must carry both
        // entries.
        parameter->addFriend(other);
        parameter->setFormat(L"L");
    }
    const std::vector<IConfigParameter*> two{other.get(), other.get()};
    EXPECT_EQ(friendsOf(*CopyUINT8Item(m_map.at(kDescription.key))), two);
    const auto units = CopyTemperatureUnitsItem(m_map.at(L"Units"));
    EXPECT_EQ(friendsOf(*units), two);
    // The format set in the loop does not reach the copy of a choice, though its friends do. Bool
    // copies carry neither.
    EXPECT_EQ(units->format(), L"");
    EXPECT_EQ(units->toString(L""), L"Fahrenheit");

    const auto flag = CopyBoolItem(m_map.at(L"Flag"));
    EXPECT_TRUE(friendsOf(*flag).empty());
    EXPECT_EQ(flag->format(), L"");
    const auto text = CopyWStringItem(m_map.at(L"Text"));
    EXPECT_TRUE(friendsOf(*text).empty());
    // The first acceptable value of a text item is its length limit as text, here the 30 given
    // when it was added.
    EXPECT_EQ(text->acceptableValues().front(), L"30");
}

TEST_F(ConfigParameterMapTest, TextCopyKeepsMissingLimit) {
    // Without a limit the first entry is blank, and the copy must show it blank too, not as some
    // number.
    AddWString(m_map, L"x", 4, kDescription, WStringDataItem::kNoLengthLimit, L"", UserAccessLevel0);
    EXPECT_EQ(CopyWStringItem(m_map.at(kDescription.key))->acceptableValues(),
              (std::vector<std::wstring>{L"", L""}));
}

TEST_F(ConfigParameterMapTest, CopyOfAnotherClassGivesNothing) {
    AddBool(m_map, true, 1, kDescription, UserAccessLevel0);
    const std::shared_ptr<IConfigParameter> item = m_map.at(kDescription.key);
    // A copy function checks the class of its source and returns an empty pointer on a mismatch or
    // a null source, so callers have to test the result.
    EXPECT_FALSE(CopyDoubleItem(item));
    EXPECT_FALSE(CopyTimeUnitsItem(item));
    EXPECT_FALSE(CopyWStringItem(item));
    EXPECT_FALSE(CopyBoolItem(nullptr));
    // A choice copies from its numeric base, and a numeric copy of a choice is a plain number.
    AddTimeUnits(m_map, TimeHours, 1, kDescription, UserAccessLevel0);
    // Works because a time unit item is also a UINT16DataItem. The copy is exactly that base class
    // and so no longer knows it was a choice; CopyTimeUnitsItem is needed to keep the kind.
    const auto asNumber = CopyUINT16Item(m_map.at(kDescription.key));
    const IConfigParameter& number = *asNumber;
    EXPECT_EQ(typeid(number), typeid(UINT16DataItem));
}

} // namespace
} // namespace ORVANTA_CMN
