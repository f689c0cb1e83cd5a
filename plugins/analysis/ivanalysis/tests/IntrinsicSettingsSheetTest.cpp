// The settings sheet of the intrinsic viscosity report: the shared filter pages and the report page
// with its temperature unit and Mark-Houwink constants.

#include "plugins/analysis/ivanalysis/IntrinsicSettingsSheet.h"

#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ui = platform::ui;
using Page = CIntrinsicReportPage;

namespace {

// Ignores the query and returns an empty list, so the sheet runs without a database behind it.
std::vector<std::wstring> noValues(const platform::database::BoundQuery&) {
    return {};
}

// Fields not set here keep the record's defaults; the precision test relies on two of them, 3
// digits and SignificantFigures off.
CIntrinsicRunConfig stored() {
    CIntrinsicRunConfig settings;
    settings.StartTime = L"01/01/2026 00:00:00";
    settings.EndTime = L"01/31/2026 23:59:59";
    settings.ReportItems = L"[Sample ID,,,]";
    settings.Customer = L"Polymer Works";
    return settings;
}

// The cast is unchecked, so call this only for a request raised by the sheet itself, never for a
// message box request.
CIntrinsicSettingsSheet& sheetOf(ui::ModalRequest& request) {
    return *static_cast<CIntrinsicSettingsSheet*>(request.window);
}

// The hook plays the user while DoModal runs, so it must exist before that call. What it reads
// from the page is kept in outer variables and checked once the sheet has closed.
TEST(IntrinsicSettingsSheetTest, FahrenheitIsStoredInCelsiusAndTheReportItemsAreRewritten) {
    CIntrinsicRunConfig settings = stored();
    settings.MarkHouwinkK = 0.5;
    std::wstring shownTemperature, shownK;
    ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
        CIntrinsicSettingsSheet& sheet = sheetOf(request);
        // Pages count from 0, and index 2 is the report page, behind the filter pages.
        sheet.SetActivePage(2);
        Page& page = sheet.reportPage();
        // Both texts are captured before the edits below overwrite them.
        shownTemperature = page.GetDlgItemText(Page::kTemperatureId);
        shownK = page.GetDlgItemText(Page::kKId);
        // Fahrenheit is chosen before the number is entered, so 77.00 stands for (77 - 32) * 5 / 9
        // = 25 degrees Celsius.
        page.CheckRadioButton(Page::kCelsiusId, Page::kFahrenheitId, Page::kFahrenheitId);
        page.SetDlgItemText(Page::kTemperatureId, L"77.00");
        // Molecular weight not asked: a K of 0 is accepted and not stored.
        page.SetDlgItemText(Page::kKId, L"0");
        page.SetDlgItemText(Page::kCustomerId, L"Acme Polymers");
        const std::filesystem::path folder = ORVANTA_ARTIFACT_DIR;
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(ui::saveWindowImage(sheet, (folder / "intrinsic_settings_sheet.png").string()));
        return int(ui::IDOK);
    });
    CIntrinsicSettingsSheet sheet(settings, nullptr, noValues);
    ASSERT_EQ(sheet.DoModal(), ui::IDOK);
    EXPECT_EQ(shownTemperature, L"25.00");
    EXPECT_EQ(shownK, L"0.5000");
    EXPECT_FALSE(settings.Celsius);
    // The value has been through a unit conversion, hence a tolerance instead of an exact
    // comparison.
    EXPECT_NEAR(settings.TargetTemperature, 25.0, 1e-9);
    EXPECT_DOUBLE_EQ(settings.MarkHouwinkK, 0.5);
    EXPECT_EQ(settings.Customer, L"Acme Polymers");
    // The record started with the Sample ID column alone; OK stores the longer list with the date,
    // time and measurement columns behind it.
    EXPECT_EQ(settings.ReportItems, L"[Sample ID,,,][Date,,,][Time,,,][RV,4,1,][Temp,2,0,(°C)][Conc,4,1,(g/dL)]");
    // A filter field nobody edited must come back from the sheet with the same text.
    EXPECT_EQ(settings.StartTime, L"01/01/2026 00:00:00");
}

// Each case zeroes one constant and leaves the other two as stored, so the message has to name the
// constant at fault. The hook is called for the sheet, then for the message box, then for the
// sheet again.
TEST(IntrinsicSettingsSheetTest, MarkHouwinkConstantsMustBeAboveZeroWhenMolecularWeightIsAsked) {
    const struct {
        int id;
        const wchar_t* message;
    } cases[] = {{Page::kKId, L"for 'K'"}, {Page::kAId, L"for 'a'"}, {Page::kGId, L"for 'G'"}};
    for (const auto& c : cases) {
        CIntrinsicRunConfig settings = stored();
        // The whole record is compared as text at the end, so a change to any field that ToString
        // writes would show.
        const std::wstring before = settings.ToString();
        std::vector<std::wstring> messages;
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            // Message boxes arrive through the same hook and must be answered before sheetOf casts
            // the window.
            if (request.kind == ui::ModalKind::MessageBox) {
                messages.push_back(request.text);
                return int(ui::IDOK);
            }
            // A refused OK leaves the sheet open and brings a second round. Cancelling there ends
            // the loop; entering the zero again would only raise the message once more.
            if (request.round > 0)
                return int(ui::IDCANCEL);
            CIntrinsicSettingsSheet& sheet = sheetOf(request);
            sheet.SetActivePage(2);
            Page& page = sheet.reportPage();
            // With this box ticked the constants are checked; the first test leaves it alone and
            // its K of 0 passes.
            page.CheckDlgButton(Page::kMolecularWeightId, ui::BST_CHECKED);
            page.SetDlgItemText(c.id, L"0");
            return int(ui::IDOK);
        });
        CIntrinsicSettingsSheet sheet(settings, nullptr, noValues);
        EXPECT_EQ(sheet.DoModal(), ui::IDCANCEL);
        // A fatal assertion, because the next line indexes the first message.
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.message), std::wstring::npos) << messages[0];
        EXPECT_EQ(settings.ToString(), before);
    }
}

// The precision typed into its field (all of it selected, then the digit) is the report's, as a
// step of its arrows is.
TEST(IntrinsicSettingsSheetTest, ThePrecisionTypedIntoItsFieldIsTheReportsOnOK) {
    // The 0 case shows that zero is a real precision and is not mistaken for an empty field.
    const struct {
        const char* typed;
        int precision;
    } cases[] = {{"4", 4}, {"0", 0}, {"6", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CIntrinsicRunConfig settings = stored();
        // Every case types a digit other than 3, so a pass proves that the typed value was stored
        // and not merely left over.
        ASSERT_EQ(settings.DataPrecision, 3);
        ASSERT_FALSE(settings.SignificantFigures);
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            CIntrinsicSettingsSheet& sheet = sheetOf(request);
            sheet.SetActivePage(2);
            Page& page = sheet.reportPage();
            // The key events go to the Qt line edit inside the control, which takes the path of
            // real typing instead of setting the text directly.
            auto* field = qobject_cast<QLineEdit*>(page.GetDlgItem(Page::kPrecisionId)->widget());
            EXPECT_EQ(field->text(), QStringLiteral("3"));
            field->setFocus();
            // Selecting all makes the digit replace the 3; without it, typing 4 would leave two
            // digits in the field.
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(field, c.typed);
            // One click turns on the option asserted to be off above, and the record must show it
            // after OK.
            QTest::mouseClick(page.GetDlgItem(Page::kSignificantId)->widget(), Qt::LeftButton);
            return int(ui::IDOK);
        });
        CIntrinsicSettingsSheet sheet(settings, nullptr, noValues);
        ASSERT_EQ(sheet.DoModal(), ui::IDOK);
        EXPECT_EQ(settings.DataPrecision, c.precision);
        EXPECT_TRUE(settings.SignificantFigures);
    }
}

} // namespace
