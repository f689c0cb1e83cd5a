/*
 * Checks that pushes and pops of the resource handle nest: a push makes the program's module
 * current, and the pop that matches the first push brings the library back.
 */
#include "mainprogram/ResourceHandles.h"

#include "platform/system/Resources.h"
#include "platform/ui/ResourceModuleScope.h"

#include <gtest/gtest.h>

namespace res = platform::resources;
namespace ui = platform::ui;

namespace {

TEST(ResourceHandlesTest, PushesNestAndAPopTooManyChangesNothing) {
    const res::Module program = res::executableModule();
    const res::Module library = res::findModule("hvxutilities");
    ASSERT_NE(program, nullptr);
    ASSERT_NE(library, nullptr);
    ui::setCurrentResourceModule(library); // as a library switches to its own

    PushResourceHandle();
    EXPECT_EQ(ui::currentResourceModule(), program);
    PushResourceHandle();
    // Undoes only the inner push, so the program's module must stay current.
    PopResourceHandle();
    EXPECT_EQ(ui::currentResourceModule(), program);
    PopResourceHandle();
    EXPECT_EQ(ui::currentResourceModule(), library);
    // A third pop after two pushes has nothing to restore.
    PopResourceHandle();
    EXPECT_EQ(ui::currentResourceModule(), library);
    // The setting outlasts the test body, so it is cleared for later tests.
    ui::setCurrentResourceModule(nullptr);
}

} // namespace
