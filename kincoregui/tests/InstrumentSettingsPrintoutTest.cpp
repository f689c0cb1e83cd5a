// The instrument settings printout as the user meets it: the methods chosen in "Select Methods To
// Print", the document printed to a PDF and read back with pdftotext.
#include "kincoregui/print/InstrumentSettingsPrinter.h"

#include "KVGuiTestSupport.h"
#include "platform/ui/CListBox.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/TestSupport.h"

#include <QDate>
#include <QFile>
#include <QPageLayout>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace KV_COMMONGUI {
namespace {

namespace ui = platform::ui;
using kvguitest::FakeDriver;
using kvguitest::method;

class InstrumentSettingsPrintoutTest : public ::testing::Test {
protected:
    InstrumentSettingsPrintoutTest() {
        driver.parameters.add(255, L"Instrument", L"Baud", L"Baud Rate", 9600);
        for (std::uint8_t tray : {0, 1})
            driver.parameters.add(tray, L"Bath", L"Target", L"Target Temperature", 40 + tray);
        driver.parameters.add(1, L"Cleaning", L"Cycles", L"Wash Cycles", 3);
        driver.methodParameters->add(0, L"Timing", L"MaxTime", L"Maximum Time", 900);
        driver.methodParameters->add(0, L"Drops", L"Count", L"Drop Count", 2);
    }

    // Prints, choosing the list rows given (all rows when empty); the rows shown are kept.
    bool print(std::vector<int> rows = {}) {
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            if (request.kind == ui::ModalKind::PrintDialog) {
                request.path = folder.filePath("settings.pdf").toStdWString();
                return ui::IDOK;
            }
            auto* list = request.window->GetDlgItemAs<ui::CListBox>(6002);
            for (int row = 0; row < list->GetCount(); ++row)
                shown.push_back(list->GetText(row));
            for (int row : rows)
                list->SetSel(row);
            const std::filesystem::path artifacts = ORVANTA_ARTIFACT_DIR;
            std::filesystem::create_directories(artifacts);
            ui::saveWindowImage(*request.window, (artifacts / "kincoregui_select_methods_to_print.png").string());
            EXPECT_EQ(ui::layoutFaults(request.window->widget()), std::vector<std::string>{});
            return ui::IDOK;
        });
        return PrintInstrumentSettings(
            driver, [this](std::uint8_t tube) { return methods.at(tube); }, L"TLX62");
    }
    QString text() const { return kvguitest::pdfText(folder.filePath("settings.pdf")); }

    QTemporaryDir folder;
    FakeDriver driver;
    std::map<std::uint8_t, std::vector<ORVANTA_CMN::ActionDescription>> methods{
        {0, {method(L"Base Oils", 1), method(L"Jet Fuels", 2)}}, {1, {method(L"Base Oils", 1)}}};
    std::vector<std::wstring> shown;
};

TEST_F(InstrumentSettingsPrintoutTest, WithoutMethodsTheInstrumentAndEachTrayHaveAPage) {
    ASSERT_TRUE(print());
    const QString printed = text();
    EXPECT_EQ(kvguitest::pdfPages(printed), 3);
    for (const char* line : {"Halvex Automatic Viscometer Settings", "TLX62", "Instrument Settings :", "Baud Rate",
                             "9600.00", "Tray 1 Settings :", "Tray 2 Settings :", "41.00"})
        EXPECT_TRUE(printed.contains(line)) << line;
    // The cleaning group exists for the second tray only: one heading.
    EXPECT_EQ(printed.count("Cleaning"), 1);
}

TEST_F(InstrumentSettingsPrintoutTest, EachChosenMethodPrintsItsGroupsForItsTray) {
    ASSERT_TRUE(print({0, 1, 2}));
    // The second tube offers fewer methods than the first: each row is a method of a tube.
    EXPECT_EQ(shown, (std::vector<std::wstring>{L"Base Oils (Tray 1)", L"Base Oils (Tray 2)", L"Jet Fuels (Tray 1)"}));
    const QString printed = text();
    EXPECT_EQ(kvguitest::pdfPages(printed), 3 + 3 * 2);
    for (const char* title : {"Base Oils Timing Parameters for Tray 1 :", "Base Oils Drops Parameters for Tray 2 :",
                              "Jet Fuels Timing Parameters for Tray 1 :", "Maximum Time"})
        EXPECT_TRUE(printed.contains(title)) << title;
    EXPECT_FALSE(printed.contains("Jet Fuels Timing Parameters for Tray 2"));
}

TEST_F(InstrumentSettingsPrintoutTest, ALongListGoesOnOverPagesWithTheirHeaders) {
    for (int i = 1; i <= 100; ++i)
        driver.parameters.add(255, L"Instrument", L"P" + std::to_wstring(i), L"Setting " + std::to_wstring(i), i);
    ASSERT_TRUE(print());
    const QString printed = text();
    const int pages = kvguitest::pdfPages(printed);
    EXPECT_EQ(pages, 3 + 2); // 101 lines at 40 a page, then the trays
    EXPECT_EQ(printed.count("Instrument Settings :"), 3);
    EXPECT_EQ(printed.count("Halvex Automatic Viscometer Settings"), pages);
    EXPECT_TRUE(printed.contains("Setting 100 "));
}

// A wide report before, or the user, may have turned the printer sideways: the settings still go on
// upright sheets, each whole down to its footer, and the printer stays as it was.
TEST_F(InstrumentSettingsPrintoutTest, EverySheetIsUprightAndWholeWhicheverWayThePrinterWasTurned) {
    for (int i = 1; i <= 60; ++i)
        driver.parameters.add(255, L"Instrument", L"P" + std::to_wstring(i), L"Setting " + std::to_wstring(i), i);
    QPrinter& printer = ui::CPrintDialog::applicationPrinter();
    const QPageLayout chosen = printer.pageLayout();
    const QPageSize::PageSizeId papers[] = {QPageSize::Letter, QPageSize::A4};
    for (const QPageSize::PageSizeId paper : papers) {
        SCOPED_TRACE(int(paper));
        printer.setPageSize(QPageSize(paper));
        printer.setPageOrientation(QPageLayout::Landscape);
        QFile::remove(folder.filePath("settings.pdf"));
        const int year = QDate::currentDate().year();
        ASSERT_TRUE(print());
        const std::vector<pdftext::Sheet> sheets = pdftext::sheets(folder.filePath("settings.pdf").toStdString());
        ASSERT_EQ(sheets.size(), 2u + 2u); // 61 instrument lines on two sheets, then the trays
        for (const pdftext::Sheet& sheet : sheets) {
            EXPECT_LT(sheet.width, sheet.height);
            EXPECT_EQ(sheet.wordsOffTheSheet(), std::vector<std::string>{});
            // The footer, the time of printing, ends every sheet.
            const std::string text = sheet.text();
            EXPECT_TRUE(text.find(std::to_string(year)) != std::string::npos ||
                        text.find(std::to_string(QDate::currentDate().year())) != std::string::npos)
                << text;
        }
        EXPECT_NE(sheets[1].text().find("Setting 60 "), std::string::npos);
        EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    }
    printer.setPageLayout(chosen);
}

TEST_F(InstrumentSettingsPrintoutTest, CancellingTheMethodChoicePrintsNothing) {
    ui::ScopedModalHook hook([](ui::ModalRequest&) { return ui::IDCANCEL; });
    EXPECT_FALSE(PrintInstrumentSettings(driver, [this](std::uint8_t tube) { return methods.at(tube); }, L"TLX62"));
    EXPECT_FALSE(QFile::exists(folder.filePath("settings.pdf")));
}

} // namespace
} // namespace KV_COMMONGUI
