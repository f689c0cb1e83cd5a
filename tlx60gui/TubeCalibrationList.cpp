#include "tlx60gui/TubeCalibrationList.h"

#include "tlx60gui/ModuleSettings.h"

#include "platform/system/Format.h"
#include "platform/ui/CDC.h"

#include <algorithm>

namespace TLX60 {

namespace {

namespace ui = platform::ui;

constexpr ui::UINT kTextFormat = ui::DT_SINGLELINE | ui::DT_BOTTOM;
constexpr int kRowHeight = 20;
constexpr int kFirstRowTop = -290;
// The headings of the seven columns and where each column starts and ends.
constexpr unsigned kHeadings[7] = {37820, 37821, 37827, 37828, 37829, 37830, 37831};
constexpr int kColumnLeft[8] = {0, 100, 275, 375, 475, 575, 675, 775};
// Characters of unit cut from the end of each column's cells.
constexpr std::size_t kUnitLength[7] = {0, 0, 4, 2, 3, 4, 0};
// Header labels: "Tube", "Bulb", "Serial Num", "C constant", "E Constant".
constexpr unsigned kHeaderLabels[5] = {37832, 37833, 37834, 37835, 37836};

void drawText(ui::CDC& dc, const std::wstring& text, int left, int top, int right, int bottom) {
    ui::CRect rect(left, top, right, bottom);
    dc.DrawText(text, &rect, kTextFormat);
}

void arial(ui::CFont& font, int weight) {
    // TrueType output precision.
    font.CreateFont(20, 0, 0, 0, weight, false, false, false, 0, 7, 0, 0, 0, L"Arial");
}

// The bottom of the lowest row that fits on the page, in the page's units.
int lowestRowBottom(const ui::CDC& dc) {
    const int dpi = std::max(1, dc.GetDeviceCaps(ui::LOGPIXELSY));
    return -(dc.GetDeviceCaps(ui::VERTRES) * 100 / dpi);
}

void printHeader(ui::CDC& dc, const TubeCalibrationListPage& list, ui::CFont& bold) {
    const std::locale& classic = std::locale::classic();
    const std::wstring values[5] = {
        platform::format::formatW(classic, L"%d", list.tube), platform::format::formatW(classic, L"%d", list.bulb),
        list.tubeSerial, platform::format::formatW(classic, L"%9.5f", list.c),
        platform::format::formatW(classic, L"%9.5f", list.e)};
    for (int line = 0; line < 5; ++line) {
        const int top = -50 - 20 * line;
        drawText(dc, TLX60GUI::moduleString(kHeaderLabels[line]), 50, top, 200, top - 40);
        drawText(dc, values[line], 250, top, 350, top - 40);
    }
    dc.SelectObject(&bold);
    for (int column = 0; column < 7; ++column)
        drawText(dc, TLX60GUI::moduleString(kHeadings[column]), kColumnLeft[column], -250, kColumnLeft[column + 1],
                 -290);
}

} // namespace

std::wstring TubeCalibrationListCell(int column, const std::wstring& cell) {
    if (column == 1) {
        std::wstring id = cell.substr(0, 21);
        id.resize(21, L' ');
        return id;
    }
    const std::size_t unit = kUnitLength[column];
    return cell.size() > unit ? cell.substr(0, cell.size() - unit) : std::wstring();
}

void PrintTubeCalibrationList(ui::CDC& dc, const TubeCalibrationListPage& list) {
    dc.StartDoc(L"Test Page");
    int saved = dc.SaveDC();
    ui::CFont normal;
    ui::CFont bold;
    arial(normal, ui::FW_NORMAL);
    arial(bold, ui::FW_BOLD);
    const auto startPage = [&] {
        dc.StartPage();
        dc.SetMapMode(ui::MM_LOENGLISH);
        const int page = dc.SaveDC();
        printHeader(dc, list, bold);
        dc.RestoreDC(page);
    };
    startPage();
    const int lowest = lowestRowBottom(dc);
    int y = kFirstRowTop;
    for (const auto& row : list.rows) {
        if (y - kRowHeight < lowest) {
            // A row below the printable area would be lost: it goes on a page of its own.
            dc.EndPage();
            // The header again in the surface's own font, as on the first page.
            dc.RestoreDC(saved);
            saved = dc.SaveDC();
            startPage();
            y = kFirstRowTop;
        }
        dc.SelectObject(&normal);
        for (int column = 0; column < 7; ++column)
            drawText(dc, TubeCalibrationListCell(column, row[std::size_t(column)]), kColumnLeft[column], y,
                     kColumnLeft[column + 1], y - kRowHeight);
        y -= kRowHeight;
    }
    dc.EndPage();
    dc.RestoreDC(saved);
    dc.EndDoc();
}

} // namespace TLX60
