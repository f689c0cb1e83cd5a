// The VI report page offscreen: what it shows of a record, how the extra temperature follows the
// unit, and what OK stores.

#include "plugins/analysis/vianalysis/CVIReportPage.h"

#include "plugins/analysis/vianalysis/VIAnalysisResources.h"

#include "platform/ui/CButton.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/ResourceModuleScope.h"
#include "platform/ui/TestSupport.h"

#include <QImage>
#include <QString>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace ui = platform::ui;

namespace {

// Each test gets a fresh m_settings, which the page shows and, on OK, writes back. Within one test
// the record carries over from one run to the next.
class CVIReportPageTest : public testing::Test {
protected:
    // Runs the page in a sheet; script acts on it and answers OK or Cancel.
    std::intptr_t run(const std::function<int(VIANALYSIS::CReportPage&)>& script) {
        // Declared before the page and the sheet, so it is in force while they are built and, as
        // locals go in reverse order, until both are gone.
        ui::ResourceModuleScope resources(VIAnalysisModule());
        VIANALYSIS::CReportPage page(m_settings);
        ui::CPropertySheet sheet(L"VI Configuration");
        sheet.AddPage(&page);
        // Takes the place of the user: the script runs when the sheet goes modal, and the value it
        // returns is the button that closes it.
        ui::ScopedModalHook hook([&](ui::ModalRequest&) { return script(page); });
        return sheet.DoModal();
    }

    static void click(VIANALYSIS::CReportPage& page, int id) { page.GetDlgItemAs<ui::CButton>(id)->Click(); }
    static bool enabled(VIANALYSIS::CReportPage& page, int id) { return page.GetDlgItem(id)->IsWindowEnabled(); }

    CVIConfig m_settings;
};

} // namespace

TEST_F(CVIReportPageTest, TheDefaultRecordOpensAsStored) {
    const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
    // The folder has to exist before the script saves the image into it.
    std::filesystem::create_directories(folder);
    run([&](VIANALYSIS::CReportPage& page) {
        EXPECT_EQ(page.GetDlgItemText(1020), L"0");
        EXPECT_EQ(page.GetDlgItemText(1012), L"4");
        EXPECT_TRUE(page.IsDlgButtonChecked(1015));
        EXPECT_TRUE(page.IsDlgButtonChecked(1011));
        for (int id : {1054, 1001, 1002, 1006})
            EXPECT_TRUE(page.IsDlgButtonChecked(id)) << id;
        for (int id : {1055, 1061, 1000, 1005, 1059})
            EXPECT_FALSE(page.IsDlgButtonChecked(id)) << id;
        EXPECT_EQ(page.GetDlgItemText(1016), L"2");
        EXPECT_TRUE(page.IsDlgButtonChecked(1018));
        EXPECT_TRUE(page.IsDlgButtonChecked(1003));
        // The SUS precision shows its stored 1 even while its column is off and the field is
        // disabled.
        EXPECT_EQ(page.GetDlgItemText(1022), L"1");
        for (int id : {1022, 1023, 1024, 1025})
            EXPECT_FALSE(enabled(page, id)) << id;
        // The default record holds the largest double as its extra temperature, which is shown as
        // an empty field and not as a number.
        EXPECT_EQ(page.GetDlgItemText(1062), L"");
        EXPECT_EQ(page.GetDlgItemText(1063), L" (°C)");
        // Taken inside the script, while the sheet is still up. Reading the file back after the
        // run proves that it decodes as an image.
        EXPECT_TRUE(ui::saveWindowImage(*page.GetParent(), (folder / "vi_report_page.png").string()));
        return int(ui::IDCANCEL);
    });
    EXPECT_FALSE(QImage(QString::fromStdString((folder / "vi_report_page.png").string())).isNull());
}

TEST_F(CVIReportPageTest, TheExtraTemperatureFollowsTheUnitUntilTheUserPicksOne) {
    m_settings.ExtraKvTemp = 37.78;
    run([&](VIANALYSIS::CReportPage& page) {
        EXPECT_EQ(page.GetDlgItemText(1062), L"37.78");
        // 1055 starts clear and 1054 checked. Turning 1055 on first means that one of the two
        // stays checked throughout.
        click(page, 1055);
        click(page, 1054); // now only the °F temperatures
        EXPECT_TRUE(page.IsDlgButtonChecked(1004));
        // 37.78 * 1.8 + 32 = 100.004, shown with two decimals.
        EXPECT_EQ(page.GetDlgItemText(1062), L"100.00");
        EXPECT_EQ(page.GetDlgItemText(1063), L" (°F)");
        // This is the user's own pick of a unit; from here on the page no longer changes it by
        // itself.
        click(page, 1003);
        EXPECT_EQ(page.GetDlgItemText(1062), L"37.78");
        // Two clicks turn 1054 on and off again, back to the state that switched the unit to °F
        // above. This time °C has to stay.
        click(page, 1054);
        click(page, 1054); // the user's unit stays
        EXPECT_TRUE(page.IsDlgButtonChecked(1003));
        // Without temperatures the unit radios are disabled, and still stored.
        click(page, 1001);
        EXPECT_FALSE(enabled(page, 1004));
        return int(ui::IDOK);
    });
    EXPECT_FALSE(m_settings.ShowTemp);
    EXPECT_FALSE(m_settings.TempFahrenheit);
    // The tolerance shows that the value is not rebuilt from the rounded field: 100.00 °F would
    // come back as 37.7778.
    EXPECT_NEAR(m_settings.ExtraKvTemp, 37.78, 1e-9);
}

TEST_F(CVIReportPageTest, OkStoresTheExtraTemperatureInCelsius) {
    m_settings.TempFahrenheit = true;
    const struct {
        const wchar_t* entry;
        // 212 °F is (212 - 32) / 1.8 = 100 °C. 32 °F is 0 °C, which is stored as no extra
        // temperature, the same as an empty field. The "32" case opens with the 100 of the case
        // before, so that value has to be replaced.
        double stored;
    } cases[] = {{L"212.00", 100.0}, {L"32", CVIConfig::kNoExtraTemp}, {L"", CVIConfig::kNoExtraTemp}};
    for (const auto& c : cases) {
        run([&](VIANALYSIS::CReportPage& page) {
            page.SetDlgItemText(1062, c.entry);
            return int(ui::IDOK);
        });
        EXPECT_NEAR(m_settings.ExtraKvTemp, c.stored, 1e-9) << c.entry;
    }
}

// A precision typed into its field (all of it selected, then the digits) is stored on OK, held to
// the range its arrows step through.
TEST_F(CVIReportPageTest, OkStoresThePrecisionsTypedIntoTheirFields) {
    // The second case goes past the upper ends: 5 is held to 1 for the VI decimals, and 9 and 7 to
    // 6 for the KV and temperature precisions. The third checks that 0 is kept where it is
    // allowed.
    const struct {
        const char* vi;
        const char* kv;
        const char* temperature;
        const char* sus;
        int viDecimals, kvPrecision, temperaturePrecision, susPrecision;
    } cases[] = {{"1", "5", "2", "0", 1, 5, 2, 0}, {"5", "9", "7", "6", 1, 6, 6, 6}, {"0", "0", "6", "3", 0, 0, 6, 3}};
    // The temperature and SUS fields take keys while their columns are shown.
    m_settings.ShowTemp = true;
    m_settings.ShowSus = true;
    // Each case opens with the values stored by the one before, so a field that was not stored
    // would keep an old number wherever the two differ.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kv);
        run([&](VIANALYSIS::CReportPage& page) {
            for (const auto& [id, typed] : {std::pair{1020, c.vi}, {1012, c.kv}, {1016, c.temperature}, {1022, c.sus}}) {
                QWidget* field = page.GetDlgItem(id)->widget();
                field->setFocus();
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(field, typed);
            }
            // OK comes while the last field is still being edited; its digits have to count
            // without the user moving to another field first.
            return int(ui::IDOK);
        });
        EXPECT_EQ(m_settings.ViDecimals, c.viDecimals);
        EXPECT_EQ(m_settings.KvPrecision, c.kvPrecision);
        EXPECT_EQ(m_settings.TempPrecision, c.temperaturePrecision);
        EXPECT_EQ(m_settings.SusPrecision, c.susPrecision);
    }
}
