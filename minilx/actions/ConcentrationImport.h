#pragma once

// The concentration of one sample bottle from the file a balance or sample-preparation system
// writes, for the polymer editors' "Import Concentration". Two kinds of file:
// - a path ending in lower-case "csv": comma-separated text, a header line, then one line per
//   bottle; consecutive commas count as one separator; field 1 is the bottle index, field 6 the
//   concentration, missing fields count as "0";
// - any other path: 28-byte records from offset 0, the bottle key in bytes 0-2 (blanks at the end
//   allowed), the concentration at bytes 24-27 as a little-endian IEEE single.
// Numbers are read without the process locale. Pure file reading; any thread.

#include "platform/system/Export.h"

#include <filesystem>
#include <string>

namespace MINI_LX {

struct ConcentrationImport {
    enum class Outcome { Found, CannotOpen, NoSuchBottle };
    Outcome outcome = Outcome::CannotOpen;
    double concentration = 0.0; // set when found
};

// indexText is the bottle index as typed (1 to 999999); a record file's key is compared with it as
// text, a comma-separated file's index field as a number.
ORVANTA_EXPORT ConcentrationImport ImportConcentration(const std::filesystem::path& path,
                                                       const std::wstring& indexText);

// The concentration as the editors show it: times 100, four decimals, decimal point.
ORVANTA_EXPORT std::wstring ConcentrationText(double concentration);

} // namespace MINI_LX
