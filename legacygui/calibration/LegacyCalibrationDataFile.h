#pragma once

// The calibration data file of a legacy tube: the identification lines, then one row per standard of
// the record, bulb after bulb, each row repeating its bulb's constants; values as the record holds
// them. UTF-8 with CR LF line ends, as the suite's other ".dat" export.

#include "legacygui/calibration/CalibrationRecord.h"
#include "platform/system/Export.h"

#include <filesystem>
#include <string>

namespace LX_41 {

// The whole file's bytes.
ORVANTA_EXPORT std::string CalibrationDataFileBytes(const CalibrationSheet& sheet, const std::wstring& instrumentName,
                                                    const std::wstring& instrumentSerial,
                                                    const std::wstring& tubeSerial);
// Writes the file through a temporary file beside it, so an existing file is replaced only by a
// complete one. False when it cannot be written (the existing file then stays as it was).
ORVANTA_EXPORT bool WriteLegacyCalibrationDataFile(const std::filesystem::path& path, const CalibrationSheet& sheet,
                                                   const std::wstring& instrumentName,
                                                   const std::wstring& instrumentSerial,
                                                   const std::wstring& tubeSerial);

} // namespace LX_41
