// The VI export's token buttons on the port output page, offscreen: each inserts its field in the
// form chosen in its format dialog.

#include "plugins/export/viexport/VIFieldButtons.h"

#include "plugins/export/viexport/CVIRecordFields.h"

#include "plugins/framework/FrameworkResources.h"
#include "plugins/framework/tests/ExportTestDoubles.h"
#include "plugins/framework/tests/FrameworkTestSupport.h"

#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ResourceModuleScope.h"
#include "platform/ui/TestSupport.h"

#include "appcore/database/Sample.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>

namespace ui = platform::ui;

namespace {

// What a format dialog is answered: width, precision, significant figures; cancelled: Cancel.
struct FormatAnswer {
    int width = 0;
    int precision = 0;
    std::optional<bool> significant; // none: the preset stays
    bool cancelled = false;
};

class VIFieldButtonsTest : public frameworktest::DataFolderTest {
protected:
    CPortOutputConfig m_settings;
    frameworktest::WatcherCounts m_ports;
    ui::ResourceModuleScope m_resources{FrameworkModule()};
};

TEST_F(VIFieldButtonsTest, EachButtonInsertsItsFieldInTheChosenForm) {
    m_settings.FromString(L"1\t\vCOM1\t\v9600,n,8,1,0\t\v1\t\v\t\v\t\v\t\v\v\v\v\v\v\v0.041666666666667\v1\v1\v");
    // Button (index into the page's buttons) and the answer to its dialog, if it has one.
    const struct {
        int button;
        FormatAnswer answer;
    } presses[] = {
        {1, {6, 2, false}},   // "&b VI"
        {2, {9, 4, {}}},      // "&c KV40C": significant figures, as preset
        {9, {3, 0, {}}},      // "&k Tray Indx 1"
        {0, {10, 0, {}}},     // "&a Smpl ID"
        {17, {}},             // "&v CR"
        {19, {}},             // "&x More..."
        {12, {}},             // "&n Date 1"
        {4, {5, 1, false}},   // "&f TempC 1"
        {0, {0, 0, {}, true}},   // "&a SUS100F", cancelled
        {19, {}},             // "&x Previous..."
    };
    std::deque<FormatAnswer> answers;
    std::vector<std::wstring> titles;
    std::wstring shownTemplate;
    std::wstring secondPageCaption;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox)
            return int(ui::IDYES); // the question about the empty template
        if (request.kind == ui::ModalKind::Dialog) {
            titles.push_back(request.window->GetWindowText());
            const FormatAnswer answer = answers.front();
            answers.pop_front();
            if (answer.cancelled)
                return int(ui::IDCANCEL);
            request.window->GetDlgItemAs<ui::CSpinButtonCtrl>(1012)->SetPos(answer.width);
            request.window->GetDlgItemAs<ui::CSpinButtonCtrl>(1014)->SetPos(answer.precision);
            if (answer.significant) {
                request.window->CheckDlgButton(1015, *answer.significant ? 1 : 0);
                request.window->CheckDlgButton(1030, *answer.significant ? 0 : 1);
            }
            return int(ui::IDOK);
        }
        if (request.round > 0)
            return int(ui::IDCANCEL);
        auto& sheet = *static_cast<CExportConfigSheet*>(request.window);
        sheet.SetActivePage(2);
        CASCIIOutputPage& page = sheet.outputPage();
        for (const auto& press : presses) {
            answers.push_back(press.answer);
            page.PressButton(CASCIIOutputPage::kButtonIds[press.button]);
            answers.clear(); // buttons without a dialog leave theirs
            if (page.buttonPage() == 1 && secondPageCaption.empty())
                secondPageCaption = page.GetDlgItemText(CASCIIOutputPage::kButtonIds[12]);
        }
        shownTemplate = page.GetDlgItemText(1000);
        return int(ui::IDOK);
    });
    CExportConfigSheet sheet(m_settings, VITokenPages(), m_ports, nullptr, {},
                             [](const platform::database::BoundQuery&) { return std::vector<std::wstring>(); });
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_EQ(shownTemplate, L"[VI,%6.2f][KV40C,%#9.4g][LTRAY,%3.d][ID,%-10.10s]\\r[LDATE,%x][LTEMPC,%5.1f]C");
    EXPECT_EQ(m_settings.ports.find(L"COM1")->recordTemplate,
              L"[VI,%6.2f][KV40C,%#9.4g][LTRAY,%3.d][ID,%-10.10s]\r[LDATE,%x][LTEMPC,%5.1f]C");
    EXPECT_EQ(secondPageCaption, L"&n Date 1");
    EXPECT_TRUE(m_settings.dynamicUpdate()); // the date page kept the mode it was shown
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles[0], L"Format Data Output( Viscocity Index )");
    EXPECT_EQ(titles[5], L"Format Data Output( SUS100F )");
}

TEST_F(VIFieldButtonsTest, PresetFormatsGiveTheIndexTheVIReportShows) {
    // VI, CR, KV40C, CR, KV100C, each dialog confirmed as it opens. At the dialog's lowest
    // precision the viscosities printed one figure and the index came from those ("7.e+01").
    m_settings.FromString(L"1\t\vCOM1\t\v9600,n,8,1,0\t\v1\t\v\t\v\t\v\t\v\v\v\v\v\v\v0.041666666666667\v1\v1\v");
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        if (request.kind == ui::ModalKind::MessageBox)
            return int(ui::IDYES);
        if (request.kind == ui::ModalKind::Dialog)
            return int(ui::IDOK);
        if (request.round > 0)
            return int(ui::IDCANCEL);
        auto& sheet = *static_cast<CExportConfigSheet*>(request.window);
        sheet.SetActivePage(2);
        for (const int button : {1, 17, 2, 17, 3})
            sheet.outputPage().PressButton(CASCIIOutputPage::kButtonIds[button]);
        return int(ui::IDOK);
    });
    CExportConfigSheet sheet(m_settings, VITokenPages(), m_ports, nullptr, {},
                             [](const platform::database::BoundQuery&) { return std::vector<std::wstring>(); });
    ASSERT_EQ(sheet.DoModal(), ui::IDOK);
    const std::wstring recordTemplate = m_settings.ports.find(L"COM1")->recordTemplate;
    EXPECT_EQ(recordTemplate, L"[VI,%0.0f]\r[KV40C,%#0.4g]\r[KV100C,%#0.4g]");

    // The index as the VI report shows it with its preset settings (four significant figures).
    const struct {
        double lowTemperature, lowViscosity, highTemperature, highViscosity;
        const wchar_t* record;
    } pairs[] = {
        {40, 68.00, 100, 8.70, L"99\r68.00\r8.700"},      // printed "7.e+01" and "9.", index 102
        {40, 73.30, 100, 8.86, L"92\r73.30\r8.860"},      // 102
        {40, 22.83, 100, 5.05, L"156\r22.83\r5.050"},     // 192
        {40, 32.456, 100, 5.8123, L"122\r32.46\r5.812"},  // 151
        {40.5, 45.123, 99.5, 6.789, L"97\r46.18\r6.714"}, // 88; both extrapolated
        {40, 150.4, 100, 14.63, L"96\r150.4\r14.63"},     // -81
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.record);
        Sample low;
        low.averageTemperature = pair.lowTemperature;
        low.averageViscosity = pair.lowViscosity;
        Sample high;
        high.averageTemperature = pair.highTemperature;
        high.averageViscosity = pair.highViscosity;
        EXPECT_EQ(BuildVIRecord(low, high, recordTemplate, true, L"VI Export").text(), pair.record);
    }
}

TEST_F(VIFieldButtonsTest, TheSheetShowsTheButtonPages) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    m_settings.FromString(L"1\t\vCOM1\t\v9600,n,8,1,0\t\v1\t\v\t\v[ID,%-10.10s] [VI,%6.1f]\\r\\n\t\v\t\v\v\v\v\v\v\v"
                          L"0.041666666666667\v0\v1\v");
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CExportConfigSheet*>(request.window);
        sheet.SetActivePage(2);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "viexport_buttons_page1.png").string()));
        sheet.outputPage().PressButton(CASCIIOutputPage::kButtonIds[19]);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "viexport_buttons_page2.png").string()));
        return int(ui::IDCANCEL);
    });
    CExportConfigSheet sheet(m_settings, VITokenPages(), m_ports, nullptr, {},
                             [](const platform::database::BoundQuery&) { return std::vector<std::wstring>(); });
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
}

} // namespace
