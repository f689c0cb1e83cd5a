#pragma once

// "Print Calibration Certificate": asks for one of the instrument's stored tube calibrations (and
// optionally a data file), then for the printer, then writes the file and prints the certificate.
// Everything happens in edit, on the GUI thread; edit answers false, so the action never runs.

#include "legacy/actions/CBaseAction.h"
#include "legacygui/calibration/CalibrationRecord.h"
#include "platform/ui/CDialog.h"

#include <memory>
#include <string>

namespace KV_COMMONGUI {
class HVXListCtrl;
struct CertificateTexts;
} // namespace KV_COMMONGUI

namespace LX_41 {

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

    CTrayViscometer& m_instrument;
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
    ~C_PrintCalAction() override { abort(); }
    bool edit() override;
    std::wstring getName() override { return L"Print Calibration Action"; }
};

} // namespace LX_41
