/*
 * Runs modal property sheets with no user at hand. Each test puts its pages on a sheet and
 * installs a ScopedModalHook, whose callback runs while DoModal does and plays the user. What the
 * callback returns is the command given to the sheet, and 0 lets the loop go on to another round.
 * The pages count or steer what the sheet asks of them, and the tests read the results in the
 * callback or after DoModal returns.
 */
#include "platform/ui/CPropertySheet.h"

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CPropertyPage.h"
#include "platform/ui/ModalHook.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

class Page : public CPropertyPage {
public:
    explicit Page(UINT id) : CPropertyPage(id) {}
    bool OnInitDialog() override {
        ++initialised;
        return true;
    }
    // One flag governs both ways of leaving the page: while it is false, SetActivePage to another
    // page fails and so does IDOK.
    bool OnKillActive() override { return valid; }
    void OnOK() override { ++applied; }
    int initialised = 0;
    int applied = 0;
    bool valid = true;
};

TEST(CPropertySheetTest, PagesAreBuiltWhenShownValidatedAndApplied) {
    Page first(100);
    Page second(101);
    CPropertySheet sheet(L"Configuration");
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    ScopedModalHook hook([&](ModalRequest& request) -> int {
        EXPECT_EQ(request.kind, ModalKind::PropertySheet);
        if (request.round == 0) {
            EXPECT_EQ(sheet.GetActivePage(), &first);
            EXPECT_NE(first.GetDlgItem(1000), nullptr); // the page's controls by id
            EXPECT_EQ(second.widget(), nullptr);        // not shown yet, not built
            first.valid = false;
            EXPECT_FALSE(sheet.SetActivePage(1)); // the page refuses to be left
            first.valid = true;
            EXPECT_TRUE(sheet.SetActivePage(1));
            EXPECT_FALSE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
            second.SetModified();
            EXPECT_TRUE(sheet.GetDlgItem(ID_APPLY_NOW)->IsWindowEnabled());
            second.valid = false;
            return IDOK; // refused by the active page
        }
        // Reached only because the IDOK of round 0 did not close the sheet; now the active page
        // agrees and the same answer ends DoModal.
        second.valid = true;
        return IDOK;
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(first.initialised, 1);
    EXPECT_EQ(second.initialised, 1);
    EXPECT_EQ(first.applied, 1);
    EXPECT_EQ(second.applied, 1);
    EXPECT_EQ(first.widget(), nullptr);
}

// Whether every ancestor up to the top shows the whole widget.
bool wholeInWindow(const QWidget* widget) {
    QRect area = widget->rect();
    // Each step moves the rectangle into the parent's coordinates before comparing: a 50x14 widget
    // at (10, 5) becomes (10, 5, 50x14) there. The loop stops at the window without a parent.
    for (const QWidget* at = widget; at->parentWidget(); at = at->parentWidget()) {
        area.translate(at->pos());
        if (!at->parentWidget()->rect().contains(area))
            return false;
    }
    return true;
}

TEST(CPropertySheetTest, APageItsTextsGrewGrowsTheSheet) {
    Page first(100);
    Page grown(102);
    CPropertySheet sheet(L"Configuration");
    sheet.AddPage(&first);
    sheet.AddPage(&grown);
    bool whole = false;
    ScopedModalHook hook([&](ModalRequest&) -> int {
        sheet.widget()->show();
        EXPECT_TRUE(sheet.SetActivePage(1));
        QApplication::processEvents();
        whole = wholeInWindow(grown.GetDlgItem(1000)->widget());
        return IDCANCEL;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_TRUE(whole);
}

// A sheet whose idle time updates its pages, and a page whose Delete button follows a flag.
class IdleSheet : public CPropertySheet {
public:
    using CPropertySheet::CPropertySheet;
    bool ContinueModal() override {
        SendMessageToDescendants(WM_IDLEUPDATECMDUI, 1, 0, true);
        return CPropertySheet::ContinueModal();
    }
};

class UpdatedPage : public Page {
public:
    static constexpr UINT kDelete = 1018;
    explicit UpdatedPage(UINT id) : Page(id) {
        onUpdateCommand(kDelete, [this](CCmdUI& ui) { ui.Enable(deleteAllowed); });
    }
    bool deleteAllowed = true;
};

TEST(CPropertySheetTest, PagesUpdateTheirButtonsWhileTheSheetRuns) {
    UpdatedPage page(100);
    IdleSheet sheet(L"Configuration");
    sheet.AddPage(&page);
    std::vector<bool> enabled;
    ScopedModalHook hook([&](ModalRequest& request) -> int {
        enabled.push_back(page.GetDlgItem(UpdatedPage::kDelete)->IsWindowEnabled());
        // Flipped after the state is read, so the next round shows it only if an idle update ran
        // in between. That gives true, false, true over rounds 0 to 2.
        page.deleteAllowed = !page.deleteAllowed;
        return request.round < 2 ? 0 : IDCANCEL;
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, true}));
}

} // namespace
} // namespace platform::ui
