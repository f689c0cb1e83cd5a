#pragma once

// The list of the calibration views (the tray models' and the MiniLX's): seven columns, a standard or
// a line of the stored record a row, or the note of a bulb without a record. Seven columns and that
// note cannot share the list's width and stay readable: the list scrolls sideways, each column the
// form's width or wider where its heading or cells need it (our fonts are wider than the form's).
// GUI thread.

#include "platform/system/Export.h"

#include <array>
#include <string>

namespace KV_COMMONGUI {
class HVXListCtrl;
}

namespace LX_41 {

inline constexpr int kCalibrationColumns = 7;

// Lets the list scroll sideways and inserts the columns, centred, at the form's widths.
ORVANTA_EXPORT void SetUpCalibrationList(KV_COMMONGUI::HVXListCtrl& list,
                                         const std::array<std::wstring, kCalibrationColumns>& headings);
// Each column the form's width, or what its heading and cells need.
ORVANTA_EXPORT void WidenCalibrationColumns(KV_COMMONGUI::HVXListCtrl& list);
// The note as the list's one row, its column wide enough to show it whole. The list is empty before.
ORVANTA_EXPORT void ShowNotCalibrated(KV_COMMONGUI::HVXListCtrl& list, const std::wstring& note);

} // namespace LX_41
