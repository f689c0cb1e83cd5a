// The printed tube calibration list, printed to a PDF and read back as text.
#include "tlx60gui/TubeCalibrationList.h"

#include "kincoregui/tests/KVGuiTestSupport.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CPrintDialog.h"
#include "platform/ui/ModalHook.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

namespace ui = platform::ui;

// Only the name varies with the number, so a printed row can be found by it; the other cells carry
// units for the printing to strip.
std::array<std::wstring, 7> row(int number) {
    const std::wstring n = std::to_wstring(number);
    return {L"12/01/26", L"Standard " + n, L"10.01 cSt", L"406.12 s", L"40.000 C", L"10.02 cSt", L"0.099 %"};
}

// Answers the print dialog through the modal hook with the PDF's path. The inner block ends the
// hook and dialog before the file is read back; a dialog not accepted gives an empty string.
QString printed(const TLX60::TubeCalibrationListPage& list, const QString& pdf) {
    {
        ui::ScopedModalHook hook([&](ui::ModalRequest& request) {
            request.path = pdf.toStdWString();
            return ui::IDOK;
        });
        ui::CPrintDialog dialog(false);
        if (dialog.DoModal() != ui::IDOK)
            return {};
        TLX60::PrintTubeCalibrationList(*dialog.CreatePrinterDC(), list);
    }
    return kvguitest::pdfText(pdf);
}

TEST(TubeCalibrationListTest, CellsLoseTheirUnitsAndTheSampleIDIsCutTo21) {
    // Column 1 is padded as well as cut, column 4 also loses a decimal (40.000 C gives 40.00), and
    // column 6 keeps its percent sign.
    const struct {
        int column;
        const wchar_t* cell;
        const wchar_t* printed;
    } cases[] = {{0, L"12/01/26", L"12/01/26"},
                 {1, L"A very long standard name", L"A very long standard "},
                 {1, L"S3", L"S3                   "},
                 {2, L"10.01 cSt", L"10.01"},
                 {3, L"406.12 s", L"406.12"},
                 {4, L"40.000 C", L"40.00"},
                 {5, L"", L""},
                 {6, L"-0.123 %", L"-0.123 %"}};
    for (const auto& c : cases)
        EXPECT_EQ(TLX60::TubeCalibrationListCell(c.column, c.cell), c.printed) << c.column;
}

TEST(TubeCalibrationListTest, ALongListGoesOnToFurtherPagesUnderTheHeaderAgain) {
    QTemporaryDir folder;
    TLX60::TubeCalibrationListPage list;
    list.tube = 2;
    list.bulb = 3;
    list.tubeSerial = L"T-4711";
    list.c = 0.0123456;
    list.e = 31.5;
    for (const int rows : {3, 120}) {
        SCOPED_TRACE(rows);
        list.rows.clear();
        for (int i = 1; i <= rows; ++i)
            list.rows.push_back(row(i));
        const QString text = printed(list, folder.filePath(QString("list%1.pdf").arg(rows)));
        const int pages = kvguitest::pdfPages(text);
        // The 40 only separates the two lengths: 3 rows must fit one page, 120 must take more.
        EXPECT_EQ(pages > 1, rows > 40) << pages;
        for (int i = 1; i <= rows; ++i)
            EXPECT_TRUE(text.contains(QString("Standard %1 ").arg(i))) << i;
        EXPECT_EQ(text.count("Serial Num"), pages);
        EXPECT_EQ(text.count("T-4711"), pages);
        // The constants print to five decimals, so 0.0123456 rounds up to 0.01235.
        EXPECT_TRUE(text.contains("0.01235"));
        EXPECT_TRUE(text.contains("31.50000"));
        EXPECT_FALSE(text.contains("cSt"));
        EXPECT_TRUE(text.contains("406.12"));
    }
}

} // namespace
