/*
 * Checks that the core library finds its own texts in the language in force, and that switches of
 * the current resource module nest. SetUp forces English, so the expected texts do not depend on
 * the machine. The switches form a stack, worked by PushResourceHandle and PopResourceHandle or,
 * for the length of a block, by a CoreResourceScope.
 */
#include "appcore/common/CoreLibrary.h"

#include "platform/system/Resources.h"
#include "platform/ui/ResourceModuleScope.h"

#include <gtest/gtest.h>

namespace {

class CoreLibraryTest : public testing::Test {
protected:
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    // Replaces the override, so the Russian set in a test does not carry over to the next one.
    void TearDown() override { platform::resources::setLanguageOverride({}); }
};

TEST_F(CoreLibraryTest, LoadsTheCoresOwnStrings) {
    ASSERT_NE(APPCORE::coreResourceModule(), nullptr) << "registered when the library loaded";
    EXPECT_EQ(APPCORE::LoadCoreString(237), L"An error has occurred with the Windows Registry.");
    EXPECT_EQ(APPCORE::LoadCoreString(9999), L"");

    platform::resources::setLanguageOverride("ru");
    EXPECT_EQ(APPCORE::LoadCoreString(237), L"Ошибка при работе с реестром Windows.");
}

TEST_F(CoreLibraryTest, NestedSwitchesRestoreInReverseOrder) {
    const auto core = APPCORE::coreResourceModule();
    const auto before = platform::ui::currentResourceModule();
    // Were the core current already, the check after the first push would pass even if the push
    // did nothing.
    ASSERT_NE(before, core);

    APPCORE::PushResourceHandle();
    EXPECT_EQ(platform::ui::currentResourceModule(), core);
    platform::ui::pushResourceModule(nullptr); // another module's switch inside the core's
    EXPECT_EQ(platform::ui::currentResourceModule(), nullptr);
    {
        APPCORE::CoreResourceScope scope;
        EXPECT_EQ(platform::ui::currentResourceModule(), core);
    }
    EXPECT_EQ(platform::ui::currentResourceModule(), nullptr);
    APPCORE::PopResourceHandle();
    EXPECT_EQ(platform::ui::currentResourceModule(), core);
    APPCORE::PopResourceHandle();
    EXPECT_EQ(platform::ui::currentResourceModule(), before);

    APPCORE::PopResourceHandle(); // without a push: nothing changes
    EXPECT_EQ(platform::ui::currentResourceModule(), before);
}

} // namespace
