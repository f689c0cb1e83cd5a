/*
 * Leads the user from a stored tube calibration to a printed certificate. The selection dialog
 * lists the archive's records that start with the instrument's prefix, splits each name into tube
 * and temperature for the list, and joins them again for the row chosen. edit then loads that
 * record, parses it into a sheet, and hands the same sheet to the optional data file and to the
 * page. An owner reader supplies prefix, suffix, name and serial number, and is asked again at
 * each stage instead of being kept as a copy.
 */
#include "legacygui/calibration/C_PrintCalAction.h"

#include "appcore/common/EntryPoints.h"
#include "appcore/database/AnalysisArchive.h"
#include "appcore/database/ArchiveManager.h"
#include "kincoregui/controls/HVXListCtrl.h"
#include "kincoregui/print/KVPrintDialog.h"
#include "kincoregui/print/TubeCalibrationCertificate.h"
#include "legacy/actions/CTrayViscometer.h"
#include "legacygui/ModuleResources.h"
#include "legacygui/calibration/LegacyCalibrationDataFile.h"
#include "platform/system/Format.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"

#include <cfenv>
#include <filesystem>

namespace LX_41 {

namespace ui = platform::ui;

namespace {
constexpr unsigned kDescription = 618;
constexpr unsigned kReplaceFile = 833, kFileFailed = 834, kInstrumentId = 835, kInstrumentSerial = 836;
constexpr unsigned kTubeHeading = 845, kTemperatureHeading = 846, kSaveTitle = 847, kSaveFilter = 848;

std::wstring Formatted(unsigned id, const std::wstring& value) {
    return platform::format::formatW(std::locale::classic(), ModuleString(id), value);
}
} // namespace

// The reader keeps a reference, so the instrument must outlive it and whatever holds it. A call
// keeps the data locked while it copies the texts, so port, address and name belong to one moment.
CalibrationOwnerReader OwnerOf(CTrayViscometer& instrument) {
    return [&instrument] {
        std::lock_guard lock(instrument.Data());
        const auto& data = instrument.Data();
        return CalibrationOwner{data.portName + L':' + data.address + L'-',
                                CalibrationRecordSuffix(instrument.Profile().model), data.name, data.serialNumber};
    };
}

// In "COM3:A-T55:40.00.LX41CAL" the first dash is at 6 and the next colon at 10, which gives
// "T55". The search starts after the dash because the port part has a colon too. Without a dash it
// starts at the front, and without a colon the result is empty.
std::wstring ParseCalibrationKey(const std::wstring& name) {
    const std::size_t dash = name.find(L'-');
    const std::size_t start = dash == std::wstring::npos ? 0 : dash + 1;
    const std::size_t colon = name.find(L':', start);
    return colon == std::wstring::npos ? std::wstring() : name.substr(start, colon - start);
}

KV_COMMONGUI::CertificateTexts CertificateTextsOf(const CalibrationSheet& sheet, const std::wstring& instrumentName,
                                                  const std::wstring& instrumentSerial,
                                                  const std::wstring& tubeSerial) {
    KV_COMMONGUI::CertificateTexts texts;
    texts.lastUpdate = sheet.lastUpdate;
    texts.calibratedBy = sheet.calibratedBy;
    texts.instrumentLabel = ModuleString(kInstrumentId);
    texts.instrument = instrumentName;
    texts.serialLabel = ModuleString(kInstrumentSerial);
    texts.serial = instrumentSerial;
    texts.tubeSerial = tubeSerial;
    texts.calTemperature = sheet.temperature;
    texts.calDate = sheet.lineFour;
    texts.c = sheet.c;
    texts.e = sheet.e;
    for (std::size_t bulb = 0; bulb < 3; ++bulb)
        for (const CalibrationSheet::Run& run : sheet.bulbs[bulb])
            texts.bulbs[bulb].push_back(
                {run.sample, run.known, run.calculated, run.difference, run.flowTime, run.spread, run.date});
    return texts;
}

PrintCalSelDialog::PrintCalSelDialog(CTrayViscometer& instrument) : PrintCalSelDialog(OwnerOf(instrument)) {}

PrintCalSelDialog::PrintCalSelDialog(CalibrationOwnerReader owner) : CDialog(kTemplate), m_owner(std::move(owner)) {
    onControl(kSaveBox, ui::BN_CLICKED, [this] { OnSaveToFileClicked(); });
}

PrintCalSelDialog::~PrintCalSelDialog() = default;

std::intptr_t PrintCalSelDialog::DoModal() {
    // The scope has to last until the dialog closes, so that its template is looked up in the
    // module.
    ModuleResourceScope resources;
    return CDialog::DoModal();
}

bool PrintCalSelDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list = std::make_unique<KV_COMMONGUI::HVXListCtrl>();
    m_list->SubclassDlgItem(kList, this);
    ui::CRect area;
    m_list->GetClientRect(&area);
    m_list->InsertColumn(0, ModuleString(kTubeHeading), ui::LVCFMT_LEFT, area.Width() / 2);
    m_list->InsertColumn(1, ModuleString(kTemperatureHeading), ui::LVCFMT_LEFT, area.Width() / 2);
    const bool filled = FillCalibrationList();
    // The first row starts selected, so that OK has a record to work with at once.
    if (filled)
        m_list->SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    for (int id : {kSaveBox, int(ui::IDOK), kFileName})
        GetDlgItem(id)->EnableWindow(filled);
    GetDlgItem(kNotice)->ShowWindow(filled ? ui::SW_HIDE : ui::SW_SHOW);
    return true;
}

bool PrintCalSelDialog::FillCalibrationList() {
    const CalibrationOwner owner = m_owner();
    std::vector<std::wstring> names;
    try {
        if (AnalysisArchive* archive = GetAnalysisArchive())
            archive->listStates(names, owner.recordSuffix);
    } catch (const ArchiveException&) {
        // A failed listing is treated like an empty one: OnInitDialog disables the inputs and
        // shows the notice.
        return false;
    }
    const std::wstring& prefix = owner.recordPrefix;
    // Counts the rows shown, not the names read, so skipped names leave no gaps in the list.
    int row = 0;
    for (const std::wstring& name : names) {
        // Only this instrument's: a port whose name ends in this one's, or a tube serial holding
        // it, names another instrument's record.
        if (!name.starts_with(prefix))
            continue;
        // With the prefix "COM3:A-" gone, "T55:40.00" splits into tube "T55" and temperature
        // "40.00". A name without a colon goes whole into the first column.
        const std::wstring rest = name.substr(prefix.size());
        const std::size_t colon = rest.find(L':');
        m_list->InsertItem(row, rest.substr(0, colon));
        m_list->SetItemText(row, 1, colon == std::wstring::npos ? std::wstring() : rest.substr(colon + 1));
        ++row;
    }
    return row > 0;
}

// Reverses the split made by FillCalibrationList: prefix, tube, colon and temperature are joined
// again, and the suffix, which the listed names lack, is put back after a dot. False means that no
// row is selected.
bool PrintCalSelDialog::GetSelectedRecordName(std::wstring& name) const {
    const int row = m_list->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0)
        return false;
    const CalibrationOwner owner = m_owner();
    name = owner.recordPrefix + m_list->GetItemText(row, 0) + L':' + m_list->GetItemText(row, 1) + L'.' +
           owner.recordSuffix;
    return true;
}

void PrintCalSelDialog::OnSaveToFileClicked() {
    if (!IsDlgButtonChecked(kSaveBox)) {
        SetDlgItemText(kFileName, L"");
        return;
    }
    std::wstring name;
    GetSelectedRecordName(name);
    // Windows file names cannot hold a colon, so "COM3:A-T55:40.00.LX41CAL" is proposed as
    // "COM3_A-T55_40.00.LX41CAL".
    for (wchar_t& c : name)
        if (c == L':')
            c = L'_';
    std::wstring folder;
    if (ArchiveManager* manager = GetArchiveManager())
        folder = manager->getArchiveDirectory();
    const std::filesystem::path proposed = std::filesystem::path(folder) / name;
    ui::CFileDialog dialog(false, L".dat", proposed.wstring(),
                           ui::OFN_OVERWRITEPROMPT | ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR,
                           ModuleString(kSaveFilter), this);
    dialog.SetTitle(ModuleString(kSaveTitle));
    if (dialog.DoModal() == ui::IDOK) {
        m_chosenPath = dialog.GetPathName();
        SetDlgItemText(kFileName, m_chosenPath);
    }
}

void PrintCalSelDialog::OnOK() {
    if (!GetDlgItem(ui::IDOK)->IsWindowEnabled() || !GetSelectedRecordName(m_recordName))
        return;
    const std::wstring file = GetDlgItemText(kFileName);
    // A typed path was never asked about: an existing file is replaced only when the user agrees.
    std::error_code error;
    // With the error code, a path that cannot be checked does not throw; it counts as absent and
    // no question is asked.
    if (!file.empty() && file != m_chosenPath && std::filesystem::exists(file, error) &&
        MessageBox(Formatted(kReplaceFile, file), {}, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    // Set after the question, so a refused replacement leaves the dialog open and the file name
    // not yet taken over.
    m_fileName = file;
    CDialog::OnOK();
}

C_PrintCalAction::C_PrintCalAction(CTrayViscometer& instrument)
    : CBaseAction(instrument, kDescription), m_owner(OwnerOf(instrument)) {}

C_PrintCalAction::C_PrintCalAction(C_Viscometer& driver, CalibrationOwnerReader owner)
    : CBaseAction(driver, kDescription), m_owner(std::move(owner)) {}

bool C_PrintCalAction::edit() {
    if (!UserMayApply())
        return false;
    PrintCalSelDialog selection(m_owner);
    if (selection.DoModal() != ui::IDOK)
        return false;
    KV_COMMONGUI::KVPrintDialog printer;
    if (printer.DoModal() != ui::IDOK)
        return false;
    // Read after both dialogs, which may stay open for long, so that name and serial number are
    // the present ones.
    const CalibrationOwner owner = m_owner();
    const std::wstring& name = owner.name;
    const std::wstring& serial = owner.serial;
    const std::wstring recordName = selection.GetRecordName();
    const std::wstring tube = ParseCalibrationKey(recordName);
    if (recordName.empty())
        return false;
    std::wstring text;
    try {
        if (AnalysisArchive* archive = GetAnalysisArchive())
            archive->loadState(recordName, kCalibrationRecordType, text);
    } catch (const ArchiveException&) {
        text.clear(); // the page shows its frame and the instrument, no values
    }
    const CalibrationSheet sheet = ParseCalibrationSheet(text);
    // The file comes before the printer context, so it is written even when no context can be
    // created. A failed write is told to the user and printing goes on.
    if (!selection.GetFileName().empty() &&
        !WriteLegacyCalibrationDataFile(selection.GetFileName(), sheet, name, serial, tube)) {
        ModuleResourceScope resources;
        ui::AfxMessageBox(Formatted(kFileFailed, selection.GetFileName()), ui::MB_OK | ui::MB_ICONEXCLAMATION);
    }
    std::unique_ptr<ui::CDC> dc = printer.CreatePrinterDC();
    if (!dc)
        return false;
    {
        ModuleResourceScope resources;
        KV_COMMONGUI::PrintCertificatePage(*dc, CertificateTextsOf(sheet, name, serial, tube));
    }
    // A printer driver may leave floating-point exceptions unmasked or flags raised.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetenv(FE_DFL_ENV);
    return false;
}

} // namespace LX_41
