// The sample export's configuration sheet offscreen: a picture of each page, and what its insert
// buttons write.

#include "plugins/export/stdexport/CStdASCIIPortOutput.h"
#include "plugins/export/stdexport/StdexportTokens.h"

#include "plugins/export/common/tests/SheetPictures.h"
#include "plugins/framework/FrameworkResources.h"

#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ResourceModuleScope.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;

TEST(StdexportSheetTest, EachPageOfTheSheetIsPictured) {
    CStdASCIIPortOutput module(L"Sample Export", L"Sample runs");
    // One picture is saved for each page, so adding or removing a sheet page has to change this
    // count.
    EXPECT_EQ(exporttest::SaveSheetPages(module, "stdexport_sheet").size(), 3u);
}

TEST(StdexportSheetTest, InsertButtonsWriteTheirTokensWithTheChosenFormat) {
    ui::ResourceModuleScope resources(FrameworkModule());
    // The hook captures this by reference and reads it whenever a dialog opens, so one hook serves
    // all the cases below.
    struct Choice {
        int width, precision;
        bool significant;
    } choice{};
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& dialog = *request.window;
        // The width and precision spins, and "Decimal Places" or "Significant Figures".
        dialog.GetDlgItemAs<ui::CSpinButtonCtrl>(1012)->SetPos(choice.width);
        dialog.GetDlgItemAs<ui::CSpinButtonCtrl>(1014)->SetPos(choice.precision);
        // Both kinds are set each time, so a choice left from the dialog's opening state cannot
        // leak into the expected text.
        dialog.CheckDlgButton(1030, choice.significant ? ui::BST_UNCHECKED : ui::BST_CHECKED);
        dialog.CheckDlgButton(1015, choice.significant ? ui::BST_CHECKED : ui::BST_UNCHECKED);
        return int(ui::IDOK);
    });
    const std::vector<TokenPage> pages = StdexportTokenPages(true);
    // The loop below indexes into the pages, so a wrong count has to stop the test here.
    ASSERT_EQ(pages.size(), 2u);
    // Page and button count from zero. Significant figures give %#8.3g and decimal places %8.3f
    // from the same 8 and 3. The ID token uses the width twice, TRAY ignores the precision, one
    // button writes three tokens sharing a format, and the last writes plain spaces, as many as
    // the width.
    struct Case {
        int page, button;
        Choice choice;
        const wchar_t* inserted;
    } const cases[] = {
        {0, 0, {10, 0, false}, L"[ID,%-10.10s]"},
        {0, 4, {8, 3, true}, L"[KV,%#8.3g]"},
        {0, 4, {8, 3, false}, L"[KV,%8.3f]"},
        {0, 6, {5, 1, false}, L"[TEMPC,%5.1f]C"},
        {0, 9, {3, 0, false}, L"[TRAY,%3.d]"},
        {1, 5, {7, 2, false}, L"[SUSVI50,%7.2f] [SUSVI95,%7.2f] [SUSVI210,%7.2f]"},
        {1, 16, {4, 0, false}, L"    "},
    };
    for (const auto& c : cases) {
        // Must come before insert(), which opens the dialog that the hook fills from this.
        choice = c.choice;
        const auto inserted = pages[std::size_t(c.page)].buttons[std::size_t(c.button)].insert();
        ASSERT_TRUE(inserted) << c.page << "/" << c.button;
        EXPECT_EQ(*inserted, c.inserted) << c.page << "/" << c.button;
    }
    // An empty caption marks a position without a usable button, which keeps the indexes of the
    // others unchanged.
    EXPECT_TRUE(pages[1].buttons[7].caption.empty());
    EXPECT_TRUE(StdexportTokenPages(false)[1].buttons[5].caption.empty()); // SUS EngLub: service users only
}

TEST(StdexportSheetTest, TheAverageViscosityIsPresetToKeepItsValue) {
    ui::ResourceModuleScope resources(FrameworkModule());
    // Only the width is chosen: the precision and its kind stay as the dialog opens.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        request.window->GetDlgItemAs<ui::CSpinButtonCtrl>(1012)->SetPos(8);
        return int(ui::IDOK);
    });
    const auto inserted = StdexportTokenPages(true)[0].buttons[4].insert(); // "&f Avg KV"
    ASSERT_TRUE(inserted);
    // The 8 comes from the hook; the 4 and the significant figures form come from the dialog's
    // presets.
    EXPECT_EQ(*inserted, L"[KV,%#8.4g]");
}

TEST(StdexportSheetTest, ButtonPatternsTakeTheirValuesInTurn) {
    // The values start over when they run out: the single 12 fills both places, and below 6 and 2
    // fill four. A doubled %% leaves one % for the finished token.
    EXPECT_EQ(FillTokenPattern(L"[ID,%%-%d.%ds]", {12}), L"[ID,%-12.12s]");
    EXPECT_EQ(FillTokenPattern(L"[CUP,%%%d.d]", {2}), L"[CUP,%2.d]");
    EXPECT_EQ(FillTokenPattern(L"[A,%%%d.%df] [B,%%%d.%df]", {6, 2}), L"[A,%6.2f] [B,%6.2f]");
}
