// The VI configuration sheet offscreen: its three pages on the record, what OK stores and what
// Cancel leaves.

#include "plugins/analysis/vianalysis/CVIConfigSheet.h"

#include "platform/ui/CButton.h"
#include "platform/ui/CSpinButtonCtrl.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ShowHelp.h"
#include "platform/ui/TestSupport.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

namespace ui = platform::ui;

namespace {

// Answers the sheet's list queries by looking at the SQL text, so the pages fill without a
// database. A query naming Instrument but neither Tray nor Technician gets the two instruments;
// other queries get an empty list.
std::vector<std::wstring> listValues(const platform::database::BoundQuery& query) {
    if (query.sql.find("Instrument") != std::string::npos && query.sql.find("Tray") == std::string::npos &&
        query.sql.find("Technician") == std::string::npos)
        return {L"TLX62-A", L"TLX62-B"};
    return {};
}

class CVIConfigSheetTest : public testing::Test {
protected:
    void SetUp() override {
        m_settings.StartTime = L"01/01/2026 00:00:00";
        m_settings.EndTime = L"01/31/2026 23:59:59";
    }
    CVIConfig m_settings;
};

} // namespace

TEST_F(CVIConfigSheetTest, ThePagesShowTheRecordAndOkStoresThem) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    std::filesystem::create_directories(folder);
    m_settings.Instruments = L"'TLX62-B'";
    m_settings.ShowUnsuccessful = true;
    // Starts true so that the check after DoModal fails if the hook never ran.
    bool unsuccessfulOffered = true;
    std::vector<std::wstring> tabs;
    // Runs while the sheet is open and plays the user; the ID it returns becomes DoModal's result.
    // It has to be in place before DoModal is called.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CVIConfigSheet*>(request.window);
        for (int i = 0; i < sheet.GetPageCount(); ++i) {
            sheet.SetActivePage(i);
            EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / ("vi_configuration_sheet_" + std::to_string(i) + ".png")).string()));
        }
        // The field shows the stored, quoted form. The new text is typed without quotes and with a
        // space after the comma, and OK is expected to store it as 'TLX62-A','TLX62-B'.
        EXPECT_EQ(sheet.samplePage().GetDlgItemText(1011), L"'TLX62-B'");
        sheet.samplePage().SetDlgItemText(1011, L"TLX62-A, TLX62-B");
        // No "Display Unsuccessful Samples" here, and OK leaves the field.
        unsuccessfulOffered = sheet.samplePage().GetDlgItem(1028)->IsWindowVisible();
        // Clears the box although it is hidden: ShowUnsuccessful must still be true after OK,
        // which shows that the page does not write this field back.
        sheet.samplePage().CheckDlgButton(1028, 0);
        sheet.reportPage().GetDlgItemAs<ui::CButton>(1061)->Click();
        return int(ui::IDOK);
    });
    CVIConfigSheet sheet(m_settings, nullptr, listValues);
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_EQ(m_settings.Instruments, L"'TLX62-A','TLX62-B'");
    EXPECT_FALSE(unsuccessfulOffered);
    EXPECT_TRUE(m_settings.ShowUnsuccessful);
    EXPECT_TRUE(m_settings.ShowSus);
    for (int i = 0; i < 3; ++i) {
        const auto png = folder / ("vi_configuration_sheet_" + std::to_string(i) + ".png");
        EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull()) << png;
    }
}

TEST_F(CVIConfigSheetTest, CancelLeavesTheRecord) {
    // The text form stands for the whole record, so a change to any field it writes is noticed,
    // not just the two edited below.
    const std::wstring before = m_settings.ToString();
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CVIConfigSheet*>(request.window);
        // Edits two different pages, so a Cancel that stored either one would fail the comparison.
        sheet.samplePage().SetDlgItemText(1011, L"TLX62-A");
        sheet.reportPage().GetDlgItemAs<ui::CButton>(1061)->Click();
        return int(ui::IDCANCEL);
    });
    CVIConfigSheet sheet(m_settings, nullptr, listValues);
    EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(m_settings.ToString(), before);
}

TEST_F(CVIConfigSheetTest, AnUntouchedWindowSpinKeepsTheStoredWindow) {
    // 36 hours and 24 hours cannot be shown by a spin of 1 to 23 hours.
    for (const double days : {1.5, 1.0}) {
        // 1.5 days is 36 hours. Had OK written the spin's limit of 23 hours instead, the window
        // would come back as about 0.958 days and the check would fail.
        m_settings.setWindow(days);
        ui::ScopedModalHook hook([&](ui::ModalRequest&) { return int(ui::IDOK); });
        CVIConfigSheet sheet(m_settings, nullptr, listValues);
        EXPECT_EQ(sheet.DoModal(), ui::IDOK);
        EXPECT_DOUBLE_EQ(m_settings.TimeWindow.days, days);
    }
    // Moved, it is the spin's hours.
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CVIConfigSheet*>(request.window);
        // The loop left the window at 1.0 day, so 5 / 24.0, about 0.208 days, can only come from
        // the spin.
        sheet.datePage().GetDlgItemAs<ui::CSpinButtonCtrl>(1052)->SetPos(5);
        return int(ui::IDOK);
    });
    CVIConfigSheet sheet(m_settings, nullptr, listValues);
    EXPECT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_DOUBLE_EQ(m_settings.TimeWindow.days, 5 / 24.0);
}

TEST_F(CVIConfigSheetTest, EachPageOpensItsHelpTopic) {
    std::vector<std::wstring> topics;
    ui::setHelpHook([&](const std::wstring& topic) { topics.push_back(topic); });
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        auto& sheet = *static_cast<CVIConfigSheet*>(request.window);
        for (int page = 0; page < 3; ++page) {
            sheet.SetActivePage(page);
            // The help request goes to the active page, so the page is activated first. The topics
            // therefore arrive in page order, which the indexed checks below rely on.
            sheet.GetActivePage()->SendMessage(ui::WM_COMMANDHELP, 0, 0);
        }
        return int(ui::IDCANCEL);
    });
    CVIConfigSheet sheet(m_settings, nullptr, listValues);
    sheet.DoModal();
    // The hook holds a reference to the local topics and is not scoped like the modal hook, so it
    // must be cleared before the test returns.
    ui::setHelpHook({});
    // Asserted, not just expected, because the lines below index into the vector.
    ASSERT_EQ(topics.size(), 3u);
    // Only the end of each topic is compared, as the path before it is not fixed. Case counts:
    // Orvanta.chm here, orvanta.chm for the sample page.
    EXPECT_TRUE(topics[0].ends_with(L"/Orvanta.chm::/ORVANTA/Date_filter.htm")) << topics[0];
    EXPECT_TRUE(topics[1].ends_with(L"/orvanta.chm::/ORVANTA/Sample_filter.htm")) << topics[1];
    EXPECT_TRUE(topics[2].ends_with(L"/vicompare.chm::/VIcompare/VI_Report.htm")) << topics[2];
}
