/*
 * Builds the seven-column list and sizes it: columns go in at base widths, and widening later
 * measures what the list holds at that moment.
 */
#include "legacygui/calibration/CalibrationList.h"

#include "kincoregui/controls/HVXListCtrl.h"
#include "platform/ui/CListCtrl.h"

#include <QWidget>

namespace LX_41 {

namespace ui = platform::ui;

namespace {

constexpr int kColumnWidths[kCalibrationColumns] = {60, 85, 85, 60, 65, 85, 55};
constexpr int kNoteWidth = 495;

void Widen(KV_COMMONGUI::HVXListCtrl& list, int column, int least) {
    list.SetColumnWidth(column, ui::LVSCW_AUTOSIZE);
    // The autosized width is read back because it can fall below the minimum: 40 against 60
    // becomes 60, while 90 stays.
    if (list.GetColumnWidth(column) < least)
        list.SetColumnWidth(column, least);
}

} // namespace

void SetUpCalibrationList(KV_COMMONGUI::HVXListCtrl& list, const std::array<std::wstring, kCalibrationColumns>& headings) {
    // Without a widget the property is skipped, yet the columns are still inserted.
    if (QWidget* widget = list.widget())
        widget->setProperty(ui::kFitColumnsProperty, false);
    for (int column = 0; column < kCalibrationColumns; ++column)
        list.InsertColumn(column, headings[std::size_t(column)], ui::LVCFMT_CENTER, kColumnWidths[column]);
}

void WidenCalibrationColumns(KV_COMMONGUI::HVXListCtrl& list) {
    for (int column = 0; column < kCalibrationColumns; ++column)
        Widen(list, column, kColumnWidths[column]);
}

void ShowNotCalibrated(KV_COMMONGUI::HVXListCtrl& list, const std::wstring& note) {
    list.InsertItem(0, note);
    // Column 0 carries the note, so it gets this minimum instead of its usual 60.
    Widen(list, 0, kNoteWidth);
}

} // namespace LX_41
