#pragma once

// The one-page tube calibration certificate, drawn on a printer's surface in hundredths of an inch
// scaled by the printer's resolution.

#include "platform/system/Export.h"

namespace KV_COMMON {
class TlxCalArchiveData;
}
namespace platform::ui {
class CDC;
}

namespace KV_COMMONGUI {

// Rows of a bulb's band; further runs of that bulb are left out and its number is marked "*".
constexpr int kCertificateRowsPerBulb = 5;

// Draws the certificate of the record as one document of one page ("TLX Calibration").
ORVANTA_EXPORT void PrintTubeCalibrationCertificate(platform::ui::CDC& dc, const KV_COMMON::TlxCalArchiveData& record);

} // namespace KV_COMMONGUI
