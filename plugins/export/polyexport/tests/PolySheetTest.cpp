// The polymer export's configuration sheet offscreen: its three pages of token buttons and the two
// output filters of its sample page.

#include "plugins/export/common/CSampleExportConfig.h"
#include "plugins/export/polyexport/CPolyASCIIPortOutput.h"
#include "plugins/export/polyexport/PolyFieldButtons.h"

#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/tests/ExportTestDoubles.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ResourceModuleScope.h"
#include "platform/ui/TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace ui = platform::ui;

namespace {

// What the hook enters into one format dialog. The presses are written as brace lists, so the
// order of the members matters: {8, 2, false, 3} is width 8, precision 2, decimal places and three
// iterations.
struct DialogAnswer {
    int width = 0;
    int precision = 0;
    std::optional<bool> significant; // none: the preset stays
    int iterations = 0; // 0: not asked
    bool cancelled = false;
};

// Answers the sheet's value queries with an empty list, so that the tests need no sample rows.
std::vector<std::wstring> noValues(const platform::database::BoundQuery&) {
    return {};
}

class PolySheetTest : public frameworktest::DataFolderTest {
protected:
    void SetUp() override {
        DataFolderTest::SetUp();
        // Header, record and footer are empty, so the template shown later holds only what the
        // buttons insert. The closing 0 and 1 are the filters for unsuccessful and invalid
        // samples.
        m_settings.FromString(L"1\t\vCOM1\t\v9600,n,8,1,0\t\v1\t\v\t\v\t\v\t\v\v\v\v\v\v\v0.041666666666667\v1\v1\v0\v1\v");
    }

    CSampleExportConfig m_settings;
    frameworktest::WatcherCounts m_ports;
    ui::ResourceModuleScope m_resources{FrameworkModule()};
};

// Presses buttons across the three pages through a modal hook that also answers the dialogs they
// open, then compares the template, the state of the step buttons and the dialogs' iteration
// field.
TEST_F(PolySheetTest, TheButtonPagesInsertTheirTags) {
    // Positions in kButtonIds: 0 to 18 are the token buttons of a page, followed by the two step
    // buttons.
    const int kPrevious = 19, kNext = 20;
    const struct {
        int button;
        DialogAnswer answer;
    } presses[] = {
        {1, {10, 4, {}}},                  // "RV": significant figures, as preset
        {13, {4, 0, {}}},                  // "Tray Index"
        {16, {3, 0, {}}},                  // "Space"
        {0, {0, 0, {}, 0, true}},          // "Sample ID", cancelled: nothing
        {kNext, {}},
        {16, {8, 2, false, 3}},            // "Efflux Times"
        {17, {}},                          // "CR"
        {kNext, {}},
        {2, {6, 2, true}},                 // "%Diff": decimal places whatever is chosen
        {kPrevious, {}},
        {kPrevious, {}},
    };
    std::deque<DialogAnswer> answers;
    std::vector<bool> iterationsOffered;
    std::wstring shownTemplate;
    std::vector<std::pair<bool, bool>> stepButtons; // Prev. and Next enabled, per page shown
    std::vector<bool> thirdPageButton12;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox)
            return int(ui::IDYES);
        if (request.kind == ui::ModalKind::Dialog) {
            // The press loop queues one answer before each press, so a press may open at most one
            // dialog.
            const DialogAnswer answer = answers.front();
            answers.pop_front();
            if (answer.cancelled)
                return int(ui::IDCANCEL);
            // Reached only by dialogs that are not cancelled, so "Sample ID" leaves no entry and
            // the five others leave one each.
            iterationsOffered.push_back(request.window->GetDlgItem(1033)->IsWindowVisible());
            request.window->GetDlgItemAs<ui::CSpinButtonCtrl>(1012)->SetPos(answer.width);
            request.window->GetDlgItemAs<ui::CSpinButtonCtrl>(1014)->SetPos(answer.precision);
            // The two format buttons are set as opposites; without a choice both keep the preset
            // that the button under test asked for.
            if (answer.significant) {
                request.window->CheckDlgButton(1015, *answer.significant ? 1 : 0);
                request.window->CheckDlgButton(1030, *answer.significant ? 0 : 1);
            }
            if (answer.iterations > 0)
                request.window->GetDlgItemAs<ui::CSpinButtonCtrl>(1016)->SetPos(answer.iterations);
            return int(ui::IDOK);
        }
        // The script runs in the first round only; a later round is cancelled, so the buttons are
        // not pressed a second time.
        if (request.round > 0)
            return int(ui::IDCANCEL);
        auto& sheet = *static_cast<CExportConfigSheet*>(request.window);
        // Page 2 is the output page, which must be showing for the visibility and enabled checks
        // below.
        sheet.SetActivePage(2);
        CASCIIOutputPage& page = sheet.outputPage();
        const auto noteSteps = [&] {
            stepButtons.emplace_back(page.GetDlgItem(CASCIIOutputPage::kButtonIds[kPrevious])->IsWindowEnabled(),
                                     page.GetDlgItem(CASCIIOutputPage::kButtonIds[kNext])->IsWindowEnabled());
        };
        // Records the starting state, before any step: on the first page only "Next" is enabled.
        noteSteps();
        for (const auto& press : presses) {
            answers.push_back(press.answer);
            page.PressButton(CASCIIOutputPage::kButtonIds[press.button]);
            answers.clear(); // buttons without a dialog leave theirs
            if (press.button == kNext || press.button == kPrevious) {
                noteSteps();
                // Button pages count from 0, so this is the third page, where position 11 is a
                // NoTokenButton.
                if (page.buttonPage() == 2)
                    thirdPageButton12.push_back(page.GetDlgItem(CASCIIOutputPage::kButtonIds[11])->IsWindowVisible());
            }
        }
        // Read before the hook returns, while the sheet's window is still open.
        shownTemplate = page.GetDlgItemText(1000);
        return int(ui::IDOK);
    });
    CExportConfigSheet sheet(m_settings, PolyTokenPages(), m_ports, nullptr, {}, noValues);
    ConfigurePolySheet(sheet, m_settings);
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    // RV keeps its preset of significant figures, "Tray Index" uses only the width, and "Space"
    // turns a width of 3 into three blanks. The CR button inserts a backslash and an r, not a
    // control character.
    EXPECT_EQ(shownTemplate, L"[RV,%#10.4g][TRAY,%4.d]   [EFLX1,%8.2f][EFLX2,%8.2f][EFLX3,%8.2f]\\r[%DIFF,%6.2f]");
    // One pair for the start and one for each of the four steps: pages 1, 2, 3, 2 and 1.
    EXPECT_EQ(stepButtons, (std::vector<std::pair<bool, bool>>{
                               {false, true}, {true, true}, {true, false}, {true, true}, {false, true}}));
    EXPECT_EQ(thirdPageButton12, std::vector<bool>{false});
    EXPECT_EQ(iterationsOffered, (std::vector<bool>{false, false, false, true, false}));
}

// Opens the sheet twice with one hook. The first run notes the filters, saves pictures, swaps both
// filters and accepts; the second, on settings rebuilt from text, only notes what is shown and
// cancels.
TEST_F(PolySheetTest, TheOutputFiltersRoundTripThroughTheSettings) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    std::vector<std::pair<bool, bool>> shown;
    bool flip = true;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox)
            return int(ui::IDYES);
        auto& sheet = *static_cast<CExportConfigSheet*>(request.window);
        CSamplesFilterPage& page = sheet.samplePage();
        sheet.SetActivePage(1);
        // Noted before anything is changed, so each entry shows what the settings brought to the
        // sheet.
        shown.emplace_back(page.IsDlgButtonChecked(1031) != 0, page.IsDlgButtonChecked(1032) != 0);
        if (!flip)
            return int(ui::IDCANCEL);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "polyexport_sample_filter.png").string()));
        sheet.SetActivePage(2);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "polyexport_buttons_page1.png").string()));
        // Position 20 is "Next"; two presses lead to the second and third button pages for their
        // pictures.
        sheet.outputPage().PressButton(CASCIIOutputPage::kButtonIds[20]);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "polyexport_buttons_page2.png").string()));
        sheet.outputPage().PressButton(CASCIIOutputPage::kButtonIds[20]);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "polyexport_buttons_page3.png").string()));
        // Both filters are set against their starting values, so a filter that is not stored, or a
        // swapped pair, shows up below.
        page.CheckDlgButton(1031, 1);
        page.CheckDlgButton(1032, 0);
        return int(ui::IDOK);
    });
    {
        CExportConfigSheet sheet(m_settings, PolyTokenPages(), m_ports, nullptr, {}, noValues);
        ConfigurePolySheet(sheet, m_settings);
        EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    }
    CSampleExportConfig stored;
    // Going through the text form checks that ToString writes the flags and FromString reads them
    // back, not just that the sheet changed the object.
    stored.FromString(m_settings.ToString());
    EXPECT_TRUE(stored.outputUnsuccessfulSamples);
    EXPECT_FALSE(stored.outputInvalidSamples);
    // The hook holds flip by reference, so the next sheet takes the cancelling path.
    flip = false;
    CExportConfigSheet sheet(stored, PolyTokenPages(), m_ports, nullptr, {}, noValues);
    ConfigurePolySheet(sheet, stored);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    // The first pair comes from the text in SetUp, the second from the values ticked in the first
    // run.
    EXPECT_EQ(shown, (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}}));
}

} // namespace
