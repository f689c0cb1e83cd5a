/*
 * Leads the user from choosing a stored calibration to a printed certificate. edit() builds a
 * filter for the connected instrument, lets the selection dialog and then the print dialog run,
 * narrows the filter to the chosen tube and temperature, and fetches the record. Only then does it
 * write the optional file and print, so cancelling either dialog has neither effect.
 */
#include "kincoregui/print/TubeCalibrationCertificatePrinter.h"

#include "framework/IArchive.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/TlxCalArchive.h"
#include "kincore/TlxCalArchiveData.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "kincoregui/print/CalibrationDataFile.h"
#include "kincoregui/print/KVPrintDialog.h"
#include "kincoregui/print/PrintCalSelDialog.h"
#include "kincoregui/print/TubeCalibrationCertificate.h"
#include "kincoregui/GuiResources.h"
#include "platform/system/Format.h"
#include "platform/ui/MessageBox.h"

#include <cwctype>

namespace KV_COMMONGUI {

namespace ui = platform::ui;

TubeCalibrationCertificatePrinter::TubeCalibrationCertificatePrinter(const KV_COMMON::IKinematicInstrument& driver,
                                                                     std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                                     std::wstring folder)
    : m_driver(driver), m_archive(std::move(archive)), m_folder(std::move(folder)) {
    // The factory may also return nothing; RetrieveCalibrationData then reports that no record was
    // found.
    if (!m_archive)
        m_archive = KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::TlxCalArchive::getArchiveType());
}

KV_COMMON::TlxCalDataArchiveFilter TubeCalibrationCertificatePrinter::instrumentFilter() const {
    // Tube, temperature and indices are left open here, so the filter covers the instrument as a
    // whole; edit() later fills in the first two.
    KV_COMMON::TlxCalDataArchiveFilter filter;
    filter.instrumentType = m_driver.instrumentType();
    for (wchar_t& c : filter.instrumentType)
        c = wchar_t(std::towupper(wint_t(c)));
    const ORVANTA_CMN::InstrumentSignature signature = m_driver.instrumentSignature();
    filter.instrumentID = signature.identificationText;
    filter.groupName = signature.portName;
    filter.address = wchar_t(signature.address);
    filter.temperature = KV_COMMON::TlxCalDataArchiveFilter::kAnyTemperature;
    filter.tubeIndex = KV_COMMON::TlxCalDataArchiveFilter::kNoIndex;
    filter.bulbIndex = KV_COMMON::TlxCalDataArchiveFilter::kNoIndex;
    return filter;
}

bool TubeCalibrationCertificatePrinter::edit() {
    // Declared before the selection dialog, which keeps a reference to it and so must be destroyed
    // first.
    KV_COMMON::TlxCalDataArchiveFilter filter = instrumentFilter();
    KVPrintDialog printDialog;
    PrintCalSelDialog selection(filter, m_archive, m_folder);
    if (selection.DoModal() != ui::IDOK)
        return false;
    if (printDialog.DoModal() != ui::IDOK)
        return false;

    // The dialog hands back the temperature as text; it has to become a key value again before the
    // archive can be asked for this one record.
    filter.tubeID = selection.selectedTube();
    filter.temperature = CalibrationKeyTemperature(selection.selectedTemperature());
    KV_COMMON::TlxCalArchiveData record;
    if (!RetrieveCalibrationData(record, filter)) {
        // A certificate of default values would look like a real calibration.
        ui::AfxMessageBox(platform::format::formatW(std::locale::classic(), guiString(22003), filter.tubeID,
                                                    selection.selectedTemperature()),
                          ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    // Written before the printer is opened, so the file remains even when no printer surface can
    // be created. A failed write is reported but doesn't stop the printing.
    SaveToFile(record, selection.fileName());

    std::unique_ptr<ui::CDC> dc = printDialog.CreatePrinterDC();
    // This also makes edit() return false, although both dialogs were confirmed and the record was
    // read.
    if (!dc) {
        ui::MessageBeep(ui::MB_ICONHAND);
        ui::AfxMessageBox(guiString(34010), ui::MB_OK);
        return false;
    }
    PrintTubeCalibrationCertificate(*dc, record);
    return true;
}

void TubeCalibrationCertificatePrinter::SaveToFile(const KV_COMMON::TlxCalArchiveData& record,
                                                   const std::wstring& path) const {
    if (path.empty())
        return;
    if (!WriteCalibrationDataFile(record, std::filesystem::path(path)))
        ui::AfxMessageBox(platform::format::formatW(std::locale::classic(), guiString(22002), path),
                          ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

bool TubeCalibrationCertificatePrinter::RetrieveCalibrationData(KV_COMMON::TlxCalArchiveData& record,
                                                                const KV_COMMON::TlxCalDataArchiveFilter& filter) const {
    if (!m_archive)
        return false;
    ORVANTA_CMN::ArchiveDataList found;
    m_archive->retrieveData(found, filter);
    // Entries of another type are skipped, and the first calibration wins.
    for (const std::shared_ptr<ORVANTA_CMN::ArchiveDataBase>& data : found) {
        if (const auto* calibration = dynamic_cast<const KV_COMMON::TlxCalArchiveData*>(data.get())) {
            // Copied because the list may hold the last owner of the data and is gone on return.
            // When nothing matches, the caller's record stays unchanged.
            record = *calibration;
            return true;
        }
    }
    return false;
}

} // namespace KV_COMMONGUI
