/*
 * Checks a clipboard that keeps lists of shared parameters under case-sensitive keys. Copying
 * replaces what a key held, pasting replaces the target list with the same objects, and clearing
 * works per key or for all. Each test uses its own clipboard, except the one for the factory's
 * shared instance.
 */
#include "framework/ConfigParameterClipboard.h"

#include "framework/BoolDataItem.h"

#include <gtest/gtest.h>

namespace ORVANTA_CMN {
namespace {

using ParameterList = std::vector<std::shared_ptr<IConfigParameter>>;

TEST(ConfigParameterClipboardTest, HandsOutTheVeryObjectsCopiedUnderAKey) {
    ConfigParameterClipboard clipboard;
    const auto first = std::make_shared<BoolDataItem>();
    const auto second = std::make_shared<BoolDataItem>();
    const ParameterList untouched{second};

    ParameterList pasted = untouched;
    // With nothing stored under the key, paste leaves the target list as it was and does not empty
    // it.
    clipboard.paste(L"TLX", pasted);
    EXPECT_EQ(pasted, untouched);
    EXPECT_FALSE(clipboard.isDataAvailable(L"TLX"));

    clipboard.copy(L"TLX", {second});
    clipboard.copy(L"TLX", {first});
    clipboard.paste(L"TLX", pasted);
    ASSERT_EQ(pasted, (ParameterList{first}));
    first->setDataValue(true); // shared: the clipboard sees the change
    ParameterList again;
    clipboard.paste(L"TLX", again);
    EXPECT_TRUE(std::dynamic_pointer_cast<BoolDataItem>(again.front())->getValue());
}

TEST(ConfigParameterClipboardTest, AnEmptyListCountsAsData) {
    ConfigParameterClipboard clipboard;
    clipboard.copy(L"TLX", {});
    EXPECT_TRUE(clipboard.isDataAvailable(L"TLX"));
    EXPECT_FALSE(clipboard.isDataAvailable(L"tlx"));
    // Starts with one item so that an empty stored list can be told from a missing key: the first
    // empties the target, the second would leave the item.
    ParameterList pasted{std::make_shared<BoolDataItem>()};
    clipboard.paste(L"TLX", pasted);
    EXPECT_TRUE(pasted.empty());
}

TEST(ConfigParameterClipboardTest, ClearsOneKeyOrAll) {
    ConfigParameterClipboard clipboard;
    clipboard.copy(L"A", {});
    clipboard.copy(L"B", {});
    clipboard.clearData(L"A");
    // Clearing an unknown key is harmless and creates no entry.
    clipboard.clearData(L"never copied");
    EXPECT_FALSE(clipboard.isDataAvailable(L"A"));
    EXPECT_TRUE(clipboard.isDataAvailable(L"B"));
    clipboard.clearAll();
    EXPECT_FALSE(clipboard.isDataAvailable(L"B"));
}

TEST(ConfigParameterClipboardTest, FactoryGivesOneClipboard) {
    ConfigParameterClipboard* clipboard = ConfigParameterClipboardFactory();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(ConfigParameterClipboardFactory(), clipboard);
}

} // namespace
} // namespace ORVANTA_CMN
