/*
 * Exercises a set of eight drop-criteria settings that can be reached in two ways: through typed
 * accessors such as maxTime, and through config parameter items looked up by key and edited as
 * text. Both ways work on the same stored values, so a change made by one is read back by the
 * other. Copying or assigning a set shares its items instead of duplicating them, while
 * CopyDCModeItem makes an independent item.
 */
#include "kincore/KVDropCriteria.h"

#include "framework/BoolDataItem.h"
#include "framework/ConfigParameterMap.h"
#include "kincore/DCModeDataItem.h"
#include "platform/system/Format.h"
#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using namespace KV_COMMON;
using ORVANTA_CMN::ItemDescription;

class KVDropCriteriaTest : public ::testing::Test {
protected:
    // The labels and mode names expected below are English, so the language is fixed before each
    // test.
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override { platform::resources::setLanguageOverride(""); }
};

TEST_F(KVDropCriteriaTest, ParametersAndDefaults) {
    const KVDropCriteria criteria;
    // Row order is part of the check: listed[i] is compared with cases[i], and the id in a row
    // equals its position. The text column holds the default as written by the row's format, so
    // 0.35 under %.3f reads 0.350.
    const struct {
        const wchar_t* key;
        std::uint32_t id;
        const wchar_t* label;
        const wchar_t* text;
        const wchar_t* format;
        ORVANTA_CMN::UserAccessLevel level;
        ORVANTA_CMN::ConfigParameterUIType uiType;
    } cases[] = {
        {L"Max Determinations", 0, L"Maximum Determinations", L"3", L"%u", ORVANTA_CMN::UserAccessLevel2,
         ORVANTA_CMN::UITypeRange},
        {L"Required Determinations", 1, L"Required Determinations", L"2", L"%u",
         ORVANTA_CMN::UserAccessLevel2, ORVANTA_CMN::UITypeRange},
        {L"Max Percent Diff", 2, L"Maximum % Difference", L"0.350", L"%.3f", ORVANTA_CMN::UserAccessLevel2,
         ORVANTA_CMN::UITypeRange},
        {L"Max Time Diff", 3, L"Maximum Efflux Difference (s)", L"0.200", L"%.3f",
         ORVANTA_CMN::UserAccessLevel2, ORVANTA_CMN::UITypeRange},
        {L"Drop Criteria Mode", 4, L"Drop Criteria Mode", L"Use any determinations", L"",
         ORVANTA_CMN::UserAccessLevel0, ORVANTA_CMN::UITypeList},
        {L"Use Percent Diff", 5, L"Use Percent Difference", L"True", L"", ORVANTA_CMN::UserAccessLevel0,
         ORVANTA_CMN::UITypeBool},
        {L"Use Time Diff", 6, L"Use Efflux Difference", L"False", L"", ORVANTA_CMN::UserAccessLevel0,
         ORVANTA_CMN::UITypeBool},
        {L"Use Either", 7, L"Use Either", L"False", L"", ORVANTA_CMN::UserAccessLevel0,
         ORVANTA_CMN::UITypeBool},
    };
    std::vector<ItemDescription> listed;
    criteria.configParameters(listed, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(platform::format::wideToUtf8(c.key));
        EXPECT_EQ(listed[i].key, c.key);
        const auto parameter = criteria.getConfigParameter(c.key, 0);
        ASSERT_TRUE(parameter);
        EXPECT_EQ(parameter->id(), c.id);
        EXPECT_EQ(parameter->itemDescription().label, c.label);
        EXPECT_EQ(parameter->itemDescription().classification, L"Drop Criteria");
        EXPECT_EQ(parameter->itemDescription().classificationLabel, L"Drop Criteria");
        EXPECT_FALSE(parameter->itemDescription().description.empty());
        EXPECT_EQ(parameter->toString(L""), c.text);
        EXPECT_EQ(parameter->format(), c.format);
        EXPECT_EQ(parameter->userAccessLevel(), c.level);
        EXPECT_EQ(parameter->uiType(), c.uiType);
    }

    std::vector<std::wstring> classifications;
    criteria.classifications(classifications);
    EXPECT_EQ(classifications, std::vector<std::wstring>{L"Drop Criteria"});

    // The access level filters the listing: level 3 gave all eight rows, level 0 gives the four
    // marked UserAccessLevel0, which are the mode and the three switches. The vector is emptied
    // first so that the count belongs to this call alone.
    listed.clear();
    criteria.configParameters(listed, L"", ORVANTA_CMN::UserAccessLevel0, 0);
    EXPECT_EQ(listed.size(), 4u);
}

TEST_F(KVDropCriteriaTest, AccessorsAndDefaults) {
    KVDropCriteria criteria;
    // Every value differs from its default, for example 6 against 3, so a setter that stored
    // nothing would be noticed, and so would a setting that defaults() failed to restore.
    criteria.maxDeterminations(6);
    criteria.requiredDeterminations(3);
    criteria.maxPercentDiff(0.5);
    criteria.maxTime(0.4);
    criteria.mode(DCModeSuccessiveOnly);
    criteria.usePercentDiff(false);
    criteria.useTime(true);
    criteria.useEither(true);
    EXPECT_EQ(criteria.maxDeterminations(), 6u);
    EXPECT_EQ(criteria.requiredDeterminations(), 3);
    EXPECT_EQ(criteria.maxPercentDiff(), 0.5);
    EXPECT_EQ(criteria.maxTime(), 0.4);
    EXPECT_EQ(criteria.mode(), DCModeSuccessiveOnly);
    EXPECT_FALSE(criteria.usePercentDiff());
    EXPECT_TRUE(criteria.useTime());
    EXPECT_TRUE(criteria.useEither());
    EXPECT_EQ(criteria.getConfigParameter(L"Drop Criteria Mode", 0)->toString(L""),
              L"Use successive determinations only");

    criteria.defaults();
    EXPECT_EQ(criteria.maxDeterminations(), 3u);
    EXPECT_EQ(criteria.requiredDeterminations(), 2);
    EXPECT_EQ(criteria.maxPercentDiff(), 0.35);
    EXPECT_EQ(criteria.maxTime(), 0.2);
    EXPECT_EQ(criteria.mode(), DCModeAnyDeterminations);
    EXPECT_TRUE(criteria.usePercentDiff());
    EXPECT_FALSE(criteria.useTime());
    EXPECT_FALSE(criteria.useEither());
}

TEST_F(KVDropCriteriaTest, EditingAnItemShowsInEverySetSharingIt) {
    KVDropCriteria original;
    KVDropCriteria copy(original);
    // The edit goes in through items of the original and is read through the copy, which needs
    // both sets to hold the same item objects. Boolean text is accepted in lower case here, unlike
    // mode names, which must match exactly.
    original.getConfigParameter(L"Use Time Diff", 0)->setValue(L"true", false);
    original.getConfigParameter(L"Drop Criteria Mode", 0)
        ->setValue(L"Always perform maximum determinations", false);
    EXPECT_TRUE(copy.useTime());
    EXPECT_EQ(copy.mode(), DCModeAlwaysMaximum);
    // Sharing runs in both directions, and the typed setter has to write into the existing item;
    // putting a new item in its place would leave the original at 0.2.
    copy.maxTime(0.3);
    EXPECT_EQ(original.maxTime(), 0.3);
}

// Items handed out, and copies of a set, may outlive the set that made them; editing them must not
// reach back into it.
TEST_F(KVDropCriteriaTest, ItemsAndCopiesOutliveTheirSet) {
    auto copy = std::make_unique<KVDropCriteria>();
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> useEither;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> mode;
    {
        KVDropCriteria original;
        *copy = original;
        useEither = original.getConfigParameter(L"Use Either", 0);
        mode = original.getConfigParameter(L"Drop Criteria Mode", 0);
    }
    // The original is destroyed by now. The edits still reach copy because the values live in the
    // shared items, which the shared pointers keep alive.
    useEither->setValue(L"True", false);
    mode->setValue(L"Use successive determinations only", false);
    EXPECT_TRUE(copy->useEither());
    EXPECT_EQ(copy->mode(), DCModeSuccessiveOnly);

    // A set assigned anew no longer shares with the items it held before.
    *copy = KVDropCriteria();
    // If the old item and the new set were still joined, the later write of true would turn the
    // old item's text to True as well, so the two different readings prove the separation.
    useEither->setValue(L"False", false);
    copy->useEither(true);
    EXPECT_TRUE(copy->useEither());
    EXPECT_EQ(useEither->toString(L""), L"False");
}

TEST_F(KVDropCriteriaTest, ModeItemTextsAndMapFunctions) {
    ORVANTA_CMN::ConfigParameterMap map;
    // The five texts are passed here in a different order than ItemDescription takes them further
    // down: the key is the third text in this call and the fourth in that constructor.
    AddDCMode(map, DCModeSuccessiveOnly, 9, L"Mode", L"How to match", L"Bath Mode", L"Method",
              L"Method caption", ORVANTA_CMN::UserAccessLevel2);
    const auto item = std::dynamic_pointer_cast<DCModeDataItem>(map.at(L"Bath Mode"));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->acceptableValues(),
              (std::vector<std::wstring>{L"Use any determinations", L"Use successive determinations only",
                                         L"Always perform maximum determinations"}));
    EXPECT_TRUE(item->format().empty());
    EXPECT_EQ(item->uiType(), ORVANTA_CMN::UITypeList);
    EXPECT_EQ(item->toString(L""), L"Use successive determinations only");
    EXPECT_EQ(item->toString(true, L""), L"Use successive determinations only");

    // The rows run on one item in sequence: the third and fourth expect DCModeAlwaysMaximum
    // because the second row set it and unknown text leaves the mode alone. Moving a row would
    // change what they have to expect.
    const struct {
        const wchar_t* text;
        DropCriteriaMode mode;
    } cases[] = {
        {L"Use any determinations", DCModeAnyDeterminations},
        {L"Always perform maximum determinations", DCModeAlwaysMaximum},
        {L"use any determinations", DCModeAlwaysMaximum}, // not a mode name: unchanged
        {L"2", DCModeAlwaysMaximum},
        {L"Use successive determinations only", DCModeSuccessiveOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::format::wideToUtf8(c.text));
        item->setValue(c.text, false);
        EXPECT_EQ(item->mode(), c.mode);
    }
    item->setValue(true, L"Use any determinations", false);
    EXPECT_EQ(item->mode(), DCModeAnyDeterminations);
    // A number that belongs to no mode gives an empty text, not an exception.
    item->setDataValue(7);
    EXPECT_TRUE(item->toString(L"").empty());

    // Replacing by key, and copying.
    const ItemDescription description(L"Method", L"How to match", L"Method caption", L"Bath Mode", L"Mode");
    // Adding under a key already present replaces the entry: the size stays 1 and the id goes from
    // 9 to 11.
    AddDCMode(map, DCModeAlwaysMaximum, 11, description, ORVANTA_CMN::UserAccessLevel1);
    ASSERT_EQ(map.size(), 1u);
    const auto replaced = map.at(L"Bath Mode");
    EXPECT_EQ(replaced->itemDescription(), description);
    EXPECT_EQ(replaced->id(), 11u);

    const auto copy = CopyDCModeItem(replaced);
    ASSERT_TRUE(std::dynamic_pointer_cast<DCModeDataItem>(copy));
    EXPECT_NE(copy, replaced);
    EXPECT_EQ(copy->itemDescription(), description);
    EXPECT_EQ(copy->id(), 11u);
    EXPECT_EQ(copy->userAccessLevel(), ORVANTA_CMN::UserAccessLevel1);
    EXPECT_EQ(copy->toString(L""), L"Always perform maximum determinations");
    // Editing the copy must leave its source alone, the opposite of what copying a whole set does.
    copy->setValue(L"Use any determinations", false);
    EXPECT_EQ(replaced->toString(L""), L"Always perform maximum determinations");

    // An item of another type yields a null pointer, so callers have to check the result.
    const auto notAMode = std::make_shared<ORVANTA_CMN::BoolDataItem>();
    EXPECT_FALSE(CopyDCModeItem(notAMode));
}

} // namespace
