#pragma once

// What the tube calibration certificate action does: asks for a stored calibration of the
// instrument (and optionally a ".dat" file), then for the printer, then writes the file and prints
// the certificate.

#include "platform/system/Export.h"

#include <memory>
#include <string>

namespace KV_COMMON {
class IKinematicInstrument;
class TlxCalArchiveData;
class TlxCalDataArchiveFilter;
} // namespace KV_COMMON
namespace ORVANTA_CMN {
class IArchive;
}

namespace KV_COMMONGUI {

class ORVANTA_EXPORT TubeCalibrationCertificatePrinter {
public:
    // archive: the calibration archive (the factory's when empty); folder: where the proposed file
    // goes (the database directory when empty).
    explicit TubeCalibrationCertificatePrinter(const KV_COMMON::IKinematicInstrument& driver,
                                               std::shared_ptr<ORVANTA_CMN::IArchive> archive = {},
                                               std::wstring folder = {});

    // True when a certificate was printed; false when a dialog was cancelled or the chosen
    // calibration cannot be read (the user is told).
    bool edit();

    // The instrument's calibrations: its model in upper case, its serial number, its older name and
    // address; any tube, any temperature.
    KV_COMMON::TlxCalDataArchiveFilter instrumentFilter() const;

    // Writes the ".dat" file; nothing for an empty path. A file that cannot be written is reported.
    void SaveToFile(const KV_COMMON::TlxCalArchiveData& record, const std::wstring& path) const;

private:
    // The first record of the filter; false when there is none.
    bool RetrieveCalibrationData(KV_COMMON::TlxCalArchiveData& record,
                                 const KV_COMMON::TlxCalDataArchiveFilter& filter) const;

    const KV_COMMON::IKinematicInstrument& m_driver;
    std::shared_ptr<ORVANTA_CMN::IArchive> m_archive;
    std::wstring m_folder;
};

} // namespace KV_COMMONGUI
