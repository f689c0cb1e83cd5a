#pragma once

// The tube calibration records as the calibration selection dialog, the ".dat" export and the
// certificate read them: the parts of a record key, the default export file name, the date texts
// and the export file itself.

#include "kincore/KVTubeConstants.h"
#include "platform/system/Export.h"

#include <boost/date_time/posix_time/ptime.hpp>

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string>

namespace KV_COMMON {
class TlxCalArchiveData;
class TlxCalDataArchiveFilter;
} // namespace KV_COMMON

namespace KV_COMMONGUI {

// Tube serial and temperature text ("40.00") of a listed calibration key, in either form:
// "<instrument>-<tube>:<temperature>[.<type>CAL]" or "<group>:<address>-<tube>:<temperature>[...]".
// The tube is empty when the key belongs to neither the filter's instrument nor its older name.
struct CalibrationKeyParts {
    std::wstring tube;
    std::wstring temperature;
};
ORVANTA_EXPORT CalibrationKeyParts ParseCalibrationKey(const std::wstring& key,
                                                       const KV_COMMON::TlxCalDataArchiveFilter& filter);

// The export file proposed for a key: "<key up to its last ':'><temperature>.<type>CAL" with every
// character a file name cannot hold replaced by '_', in the folder.
ORVANTA_EXPORT std::filesystem::path DefaultCalibrationDataPath(const std::wstring& folder, const std::wstring& key,
                                                                const KV_COMMON::TlxCalDataArchiveFilter& filter);

// A key's temperature text as a number. Keys are written in the classic form whatever the user's
// settings, so they are read that way too; 0 when the text holds no number.
ORVANTA_EXPORT double CalibrationKeyTemperature(const std::wstring& text);

// "2019-Apr-26 13:39:21" ("not-a-date-time", "+infinity", "-infinity" for the special times).
ORVANTA_EXPORT std::wstring CalibrationTimeText(const boost::posix_time::ptime& time);
// The day of a calibration run in the user's short date form, "Invalid DateTime" when it has none.
ORVANTA_EXPORT std::wstring CalibrationSampleDate(const boost::posix_time::ptime& time);

// A date and time in the user's form (std::put_time conversions, "%x", "%c"). In Russian or French
// "%x", "%X" and "%c" follow that language ("16.12.2026 08:25:00"), not the system's locale.
ORVANTA_EXPORT std::wstring FormatUserTime(const std::tm& time, const wchar_t* format);

// The constants of a bulb (0-based); C = 1, E = 0 for a bulb the record holds none for.
ORVANTA_EXPORT KV_COMMON::KVTubeConstants BulbConstants(const KV_COMMON::TlxCalArchiveData& record, std::size_t bulb);

// Writes the ".dat" file of the record (UTF-8, CR LF line ends), replacing an existing file.
// False when the file cannot be opened or written.
ORVANTA_EXPORT bool WriteCalibrationDataFile(const KV_COMMON::TlxCalArchiveData& record,
                                             const std::filesystem::path& path);

} // namespace KV_COMMONGUI
