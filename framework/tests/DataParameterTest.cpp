/*
 * Tests what a parameter keeps besides its value: descriptive texts, access level, format, range
 * and links to friends. UINT8DataItem serves as the concrete type. Friends are held weakly, so a
 * test must keep a friend's shared pointer for as long as it expects the link to lock.
 */
#include "framework/NumericDataItems.h"

#include <gtest/gtest.h>

namespace ORVANTA_CMN {
namespace {

std::shared_ptr<UINT8DataItem> makeItem(std::uint32_t id = 1) {
    return std::make_shared<UINT8DataItem>(L"Label", L"Key", L"Description", L"Group", L"Group label", L"%d",
                                           id, std::uint8_t(0), UserAccessLevel0,
                                           std::vector<std::wstring>{L"0", L"9"}, UITypeRange);
}

// Returns the friends as raw pointers for comparison only, with null for an expired link. The list
// handed over already holds an empty link, so a friends() that appended instead of replacing would
// show an extra null.
std::vector<IConfigParameter*> lockAll(const IConfigParameter& parameter) {
    std::vector<std::weak_ptr<IConfigParameter>> links{std::weak_ptr<IConfigParameter>()}; // stale content
    parameter.friends(links);
    std::vector<IConfigParameter*> locked;
    for (const auto& link : links)
        locked.push_back(link.lock().get());
    return locked;
}

TEST(DataParameterTest, KeepsTheTextsInTheirFields) {
    const auto item = makeItem(5);
    // The constructor takes these texts in another order; as all five differ, a swapped pair would
    // show.
    EXPECT_EQ(item->itemDescription(),
              ItemDescription(L"Group", L"Description", L"Group label", L"Key", L"Label"));
    EXPECT_EQ(item->id(), 5u);
    EXPECT_EQ(item->format(), L"%d");
    EXPECT_EQ(item->uiType(), UITypeRange);
}

TEST(DataParameterTest, ListsFriendsAsAddedAndReplacesTheCallersList) {
    const auto item = makeItem();
    EXPECT_TRUE(lockAll(*item).empty());

    const auto other = makeItem();
    item->addFriend(other);
    item->addFriend(other);
    EXPECT_EQ(lockAll(*item), (std::vector<IConfigParameter*>{other.get(), other.get()}));

    item->clearFriends();
    EXPECT_TRUE(lockAll(*item).empty());
}

TEST(DataParameterTest, KeepsAFriendThatNoLongerExistsAsAnExpiredLink) {
    const auto item = makeItem();
    // The temporary item dies at the end of this statement, as the link does not keep it alive.
    item->addFriend(makeItem());
    EXPECT_EQ(lockAll(*item), (std::vector<IConfigParameter*>{nullptr}));
}

TEST(DataParameterTest, CopyRefersToTheSameFriendsIndependently) {
    const auto item = makeItem();
    const auto other = makeItem();
    item->addFriend(other);
    UINT8DataItem copy(*item);
    EXPECT_EQ(lockAll(copy), (std::vector<IConfigParameter*>{other.get()}));
    copy.clearFriends();
    EXPECT_EQ(lockAll(*item), (std::vector<IConfigParameter*>{other.get()}));
}

TEST(DataParameterTest, ChangesLevelFormatAndRange) {
    const auto item = makeItem();
    item->setUserAccessLevel(UserAccessLevel2);
    item->setFormat(L"%02d");
    item->setAcceptableValues({L"1", L"5"});
    EXPECT_EQ(item->userAccessLevel(), UserAccessLevel2);
    // An empty format falls back on the item's own, so 0 shows as 00. The value stays 0 although
    // the new range starts at 1.
    EXPECT_EQ(item->toString(L""), L"00");
    EXPECT_EQ(item->acceptableValues(), (std::vector<std::wstring>{L"1", L"5"}));
}

} // namespace
} // namespace ORVANTA_CMN
