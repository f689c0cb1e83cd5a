/*
 * Checks how the current resource module, which each thread has for itself, redirects lookups of
 * dialog templates and strings. The fixture registers a small module under numbers the program
 * also uses, so the text that comes back tells which of the two answered.
 */
#include "platform/ui/ResourceModuleScope.h"

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/ResourceLoader.h"

#include <gtest/gtest.h>

#include <thread>

namespace platform::ui {
namespace {

// A second module that uses the same dialog and string numbers as the program.
class ResourceModuleScopeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Dialog 101 is left out on purpose of this module: the first test needs a number that
        // only the program can answer.
        resources::registerFile("uitest.other", "dialogs/100.en.txt",
                                "caption \"Other Module\"\nlabel -1 \"x\"\n");
        resources::registerFile("uitest.other", "strings.en.txt", "200 \"Other string\"\n");
    }
    // The override outlives a test, so one ending in "fr" would otherwise change the captions the
    // next expects.
    void TearDown() override { resources::setLanguageOverride("en"); }

    resources::Module other() const { return resources::findModule("uitest.other"); }
};

TEST_F(ResourceModuleScopeTest, ScopesSwitchAndRestoreInReverseOrder) {
    ASSERT_NE(other(), nullptr);
    EXPECT_EQ(currentResourceModule(), nullptr);
    EXPECT_EQ(DialogTemplate::load(100).caption, L"Save Configuration");
    {
        ResourceModuleScope outer(other());
        EXPECT_EQ(currentResourceModule(), other());
        EXPECT_EQ(DialogTemplate::load(100).caption, L"Other Module");
        EXPECT_EQ(loadResourceString(200), L"Other string");
        // What the module lacks comes from the program.
        EXPECT_EQ(DialogTemplate::load(101).caption, L"Select Port");
        {
            // Null selects the program itself, so dialog 100 gives its caption again although the
            // outer scope is still open.
            ResourceModuleScope inner(nullptr);
            EXPECT_EQ(DialogTemplate::load(100).caption, L"Save Configuration");
        }
        EXPECT_EQ(currentResourceModule(), other());
    }
    EXPECT_EQ(currentResourceModule(), nullptr);
    EXPECT_EQ(loadResourceString(200), L"Remove the user?");
}

TEST_F(ResourceModuleScopeTest, PopWithoutPushChangesNothing) {
    setCurrentResourceModule(other());
    EXPECT_FALSE(popResourceModule());
    EXPECT_EQ(currentResourceModule(), other());
    // No scope was opened here, so no destructor would clear the module for later tests.
    setCurrentResourceModule(nullptr);
}

TEST_F(ResourceModuleScopeTest, TheSwitchBelongsToTheThread) {
    ResourceModuleScope scope(other());
    // Starts non-null, so the null checked below can only come from the thread's own read.
    resources::Module seen = other();
    std::thread([&] { seen = currentResourceModule(); }).join();
    EXPECT_EQ(seen, nullptr);
}

TEST_F(ResourceModuleScopeTest, TemplatesFollowTheLanguageWithEnglishAsFallback) {
    resources::setLanguageOverride("ru");
    EXPECT_EQ(DialogTemplate::load(100).caption, L"Сохранить конфигурацию");
    EXPECT_EQ(loadResourceString(200), L"Удалить пользователя?");
    resources::setLanguageOverride("fr");
    EXPECT_EQ(DialogTemplate::load(100).caption, L"Save Configuration");
}

} // namespace
} // namespace platform::ui
