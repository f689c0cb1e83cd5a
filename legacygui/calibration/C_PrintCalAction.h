#pragma once

// "Print Calibration Certificate": asks for one of the instrument's stored tube calibrations (and
// optionally a data file), then for the printer, then writes the file and prints the certificate.
// Everything happens in edit, on the GUI thread; edit answers false, so the action never runs. The
// families that keep these records (the tray models, the MiniLX) differ only in what the owner gives.

#include "legacy/actions/CBaseAction.h"
#include "legacygui/calibration/CalibrationRecord.h"
#include "platform/ui/CDialog.h"

#include <functional>
#include <memory>
#include <string>

namespace KV_COMMONGUI {
class HVXListCtrl;
struct CertificateTexts;
} // namespace KV_COMMONGUI

namespace LX_41 {

class C_Viscometer;
class CTrayViscometer;

// What the certificate takes of the instrument whose records it lists.
struct CalibrationOwner {
    std::wstring recordPrefix; // "<port>:<address>-"
    std::wstring recordSuffix; // the model's, e.g. "LX41CAL"
    std::wstring name, serial;
};
// Read each time it is needed (under the instrument's own lock), so a renamed instrument prints as it is.
using CalibrationOwnerReader = std::function<CalibrationOwner()>;
ORVANTA_EXPORT CalibrationOwnerReader OwnerOf(CTrayViscometer& instrument);

// The tube serial number of a record name: after the first '-' up to the next ':'.
ORVANTA_EXPORT std::wstring ParseCalibrationKey(const std::wstring& recordName);

// The certificate page's texts of a parsed record.
ORVANTA_EXPORT KV_COMMONGUI::CertificateTexts CertificateTextsOf(const CalibrationSheet& sheet,
                                                                 const std::wstring& instrumentName,
                                                                 const std::wstring& instrumentSerial,
                                                                 const std::wstring& tubeSerial);

class ORVANTA_EXPORT PrintCalSelDialog : public platform::ui::CDialog {
public:
    static constexpr unsigned kTemplate = 3024;
    static constexpr int kNotice = 3071, kList = 3072, kSaveBox = 3075, kFileName = 3074;

    explicit PrintCalSelDialog(CTrayViscometer& instrument);
    explicit PrintCalSelDialog(CalibrationOwnerReader owner);
    ~PrintCalSelDialog() override;

    // Inside the module's resources.
    std::intptr_t DoModal() override;
    bool OnInitDialog() override;
    void OnOK() override;

    const std::wstring& GetRecordName() const { return m_recordName; }
    const std::wstring& GetFileName() const { return m_fileName; }

private:
    bool FillCalibrationList();
    bool GetSelectedRecordName(std::wstring& name) const;
    void OnSaveToFileClicked();

    CalibrationOwnerReader m_owner;
    std::unique_ptr<KV_COMMONGUI::HVXListCtrl> m_list;
    std::wstring m_recordName;
    std::wstring m_fileName;
    // The path confirmed in the save-file dialog, which asked about replacing it already.
    std::wstring m_chosenPath;
};

class ORVANTA_EXPORT C_PrintCalAction : public CBaseAction {
public:
    static constexpr int kCatalogueId = 4;
    explicit C_PrintCalAction(CTrayViscometer& instrument);
    // A driver without the tray layer, whose records the owner names.
    C_PrintCalAction(C_Viscometer& driver, CalibrationOwnerReader owner);
    ~C_PrintCalAction() override { abort(); }
    // Nothing below the level the security tables give the action.
    bool edit() override;
    std::wstring getName() override { return L"Print Calibration Action"; }

private:
    CalibrationOwnerReader m_owner;
};

} // namespace LX_41
