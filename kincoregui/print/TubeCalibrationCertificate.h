#pragma once

// The one-page tube calibration certificate, drawn on a printer's surface in hundredths of an inch
// scaled by the printer's resolution.

#include "platform/system/Export.h"

#include <array>
#include <string>
#include <vector>

namespace KV_COMMON {
class TlxCalArchiveData;
}
namespace platform::ui {
class CDC;
}

namespace KV_COMMONGUI {

// Rows of a bulb's band; further runs of that bulb are left out and its number is marked "*".
constexpr int kCertificateRowsPerBulb = 5;

// What a certificate page shows, as texts: the families keep their records in different forms.
struct CertificateRow {
    std::wstring name, known, calculated, difference, flowTime, spread, date;
};
struct CertificateTexts {
    std::wstring lastUpdate, calibratedBy;
    std::wstring instrumentLabel, instrument; // third row of the information grid
    std::wstring serialLabel, serial;         // second row, right; nothing when the label is empty
    std::wstring tubeSerial, calTemperature, calDate;
    std::array<std::wstring, 3> c, e;
    std::array<std::vector<CertificateRow>, 3> bulbs; // every run; the page shows the first five a bulb
};

// Draws the page as one document ("TLX Calibration").
ORVANTA_EXPORT void PrintCertificatePage(platform::ui::CDC& dc, const CertificateTexts& texts);

// Draws the certificate of the record as one document of one page ("TLX Calibration").
ORVANTA_EXPORT void PrintTubeCalibrationCertificate(platform::ui::CDC& dc, const KV_COMMON::TlxCalArchiveData& record);

} // namespace KV_COMMONGUI
