/*
 * Checks a parameter set as its callers see it: listing by id and access level, collecting
 * classifications, sharing on copy and resetting to defaults. SampleParameters fills a set from
 * short entries, and two helpers reduce a listing to its keys, so that an expectation is a plain
 * list in the expected order.
 */
#include "framework/TestParameters.h"

#include "framework/NumericDataItems.h"

#include <gtest/gtest.h>

namespace ORVANTA_CMN {
namespace {

class SampleParameters : public TestParameters {
public:
    struct Entry {
        const wchar_t* key;
        std::uint32_t id;
        UserAccessLevel level;
        const wchar_t* classification;
    };

    explicit SampleParameters(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries)
            AddUINT16(GetDataMap(), 0, e.id, e.key, L"", e.key, e.classification, e.classification, L"%d",
                      e.level, {}, UITypeRange);
    }

    int m_defaultsCalls = 0;

private:
    // Private here, yet reached through the base's defaults(), since the call is virtual. It
    // counts itself, so that the test can see that it ran exactly once.
    void SetDefaults() override {
        ++m_defaultsCalls;
        for (auto& [key, parameter] : GetDataMap())
            parameter->setValue(L"100", false);
    }
};

std::vector<std::wstring> keysOf(const std::vector<ItemDescription>& listed) {
    std::vector<std::wstring> keys;
    for (const ItemDescription& d : listed)
        keys.push_back(d.key);
    return keys;
}

std::vector<std::wstring> listed(const IConfigurable& set, UserAccessLevel level) {
    std::vector<ItemDescription> out;
    // The text and the last number make no difference to these listings: another test passes L""
    // and 0 and still gets A.
    set.configParameters(out, L"ignored", level, 0xFF);
    return keysOf(out);
}

TEST(TestParametersTest, EmptySetListsNothing) {
    const SampleParameters set({});
    std::vector<std::wstring> classifications;
    set.classifications(classifications);
    EXPECT_TRUE(classifications.empty());
    EXPECT_TRUE(listed(set, UserAccessLevel3).empty());
    EXPECT_FALSE(set.getConfigParameter(L"A", 0));
}

TEST(TestParametersTest, ListsByIdUpToTheRequestedLevel) {
    const SampleParameters set({{L"A", 5, UserAccessLevel0, L"G"},
                                {L"B", 2, UserAccessLevel2, L"G"},
                                {L"C", 9, UserAccessLevel1, L"H"},
                                {L"D", 7, UserAccessLevel3, L""}});
    // By id the order is B 2, A 5, D 7, C 9. Level 2 leaves out D, which needs level 3, and gives
    // B, A, C. The empty classification does not keep D out of the level 3 list.
    const std::pair<UserAccessLevel, std::vector<std::wstring>> cases[] = {
        {UserAccessLevel0, {L"A"}},
        {UserAccessLevel1, {L"A", L"C"}},
        {UserAccessLevel2, {L"B", L"A", L"C"}},
        {UserAccessLevel3, {L"B", L"A", L"D", L"C"}},
    };
    for (const auto& [level, expected] : cases)
        EXPECT_EQ(listed(set, level), expected) << "level " << level;

    // Appends without clearing.
    std::vector<ItemDescription> out;
    set.configParameters(out, L"", UserAccessLevel0, 0);
    set.configParameters(out, L"", UserAccessLevel0, 0);
    EXPECT_EQ(keysOf(out), (std::vector<std::wstring>{L"A", L"A"}));
}

TEST(TestParametersTest, ListsOnlyTheLastKeyOfASharedId) {
    // B is added first and still replaces A, so the order of the keys decides, not the order of
    // adding.
    const SampleParameters set({{L"B", 3, UserAccessLevel0, L"G"}, {L"A", 3, UserAccessLevel0, L"G"}});
    EXPECT_EQ(listed(set, UserAccessLevel3), (std::vector<std::wstring>{L"B"}));
}

TEST(TestParametersTest, ClassificationsInOrderOfTheirLowestId) {
    const SampleParameters set({{L"A", 5, UserAccessLevel0, L"Second"},
                                {L"B", 1, UserAccessLevel3, L"First"},
                                {L"C", 3, UserAccessLevel0, L""},
                                {L"D", 7, UserAccessLevel0, L"First"}});
    std::vector<std::wstring> classifications{L"Second"};
    // "Second" is there beforehand and is neither removed nor repeated. By id come "First" (1), an
    // empty text (3), which is skipped, "Second" (5) and "First" again (7), so a single "First" is
    // appended.
    set.classifications(classifications);
    EXPECT_EQ(classifications, (std::vector<std::wstring>{L"Second", L"First"}));
}

TEST(TestParametersTest, CopiesShareTheParameterObjects) {
    SampleParameters source({{L"A", 1, UserAccessLevel0, L"G"}});
    SampleParameters assigned({{L"Z", 1, UserAccessLevel0, L"G"}});
    assigned = source;
    // Assignment replaces the whole content, so the former Z is gone.
    EXPECT_FALSE(assigned.getConfigParameter(L"Z", 0));
    // Set through one set and read through the other: the maps are separate, but the parameter
    // object is the same.
    assigned.getConfigParameter(L"A", 0)->setValue(L"42", false);
    EXPECT_EQ(source.getConfigParameter(L"A", 0)->toString(L""), L"42");

    const SampleParameters copied(source);
    EXPECT_EQ(copied.getConfigParameter(L"A", 0), source.getConfigParameter(L"A", 0));
    // Keys are case-sensitive.
    EXPECT_FALSE(copied.getConfigParameter(L"a", 0));

    const SampleParameters& same = source; // assigned to itself through another name
    // An assignment that emptied its target before copying would lose A here.
    source = same;
    EXPECT_TRUE(source.getConfigParameter(L"A", 0));
}

TEST(TestParametersTest, DefaultsCallsTheDerivedReset) {
    SampleParameters set({{L"A", 1, UserAccessLevel0, L"G"}});
    set.defaults();
    EXPECT_EQ(set.m_defaultsCalls, 1);
    EXPECT_EQ(set.getConfigParameter(L"A", 0)->toString(L""), L"100");
}

} // namespace
} // namespace ORVANTA_CMN
