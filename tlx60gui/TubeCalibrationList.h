#pragma once

// The printed list of the tube calibration window: the tube and bulb with the instrument's
// constants for the bulb, then the list's rows in seven columns, without the units of the cells.
// Rows that do not fit on a page go on the next, under the header and the headings again.

#include <array>
#include <string>
#include <vector>

namespace platform::ui {
class CDC;
}

namespace TLX60 {

struct TubeCalibrationListPage {
    int tube = 1; // 1-based, as the window shows them
    int bulb = 1;
    std::wstring tubeSerial;
    double c = 1.0;
    double e = 0.0;
    // The window's cells: date, sample ID, known KV, efflux time, temperature, calculated KV, % diff.
    std::vector<std::array<std::wstring, 7>> rows;
};

// The printed text of a cell of the column: its unit cut off, the sample ID padded and cut to 21.
std::wstring TubeCalibrationListCell(int column, const std::wstring& cell);

// Prints the document "Test Page" on a printer's surface (map mode MM_LOENGLISH).
void PrintTubeCalibrationList(platform::ui::CDC& dc, const TubeCalibrationListPage& list);

} // namespace TLX60
