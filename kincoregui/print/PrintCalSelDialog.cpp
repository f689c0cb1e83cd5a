/*
 * Lets the user pick one stored tube calibration and, if wanted, a file to save it to.
 * OnInitDialog reads the matching keys from the archive into m_keys and shows each as one list
 * row, so a row number is also the index into m_keys. onSaveToFile and OnOK both go from the
 * selected row to its key that way, and OnOK leaves the tube, temperature and file name in
 * members.
 */
#include "kincoregui/print/PrintCalSelDialog.h"

#include "appcore/database/ArchiveManager.h"
#include "framework/IArchive.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/TlxCalArchive.h"
#include "kincore/TlxCalDataArchiveFilter.h"
#include "kincoregui/print/CalibrationDataFile.h"
#include "kincoregui/GuiResources.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CListCtrl.h"

#include <list>

namespace KV_COMMONGUI {

namespace {

namespace ui = platform::ui;

constexpr int kNotCalibratedId = 1151;
constexpr int kListId = 1152;
constexpr int kFileId = 1153;
constexpr int kSaveToFileId = 1154;

} // namespace

PrintCalSelDialog::PrintCalSelDialog(KV_COMMON::TlxCalDataArchiveFilter& filter,
                                     std::shared_ptr<ORVANTA_CMN::IArchive> archive, std::wstring folder)
    : CDialog(kTemplateId), m_filter(filter), m_archive(std::move(archive)), m_folder(std::move(folder)) {
    onControl(kSaveToFileId, ui::BN_CLICKED, [this] { onSaveToFile(); });
}

std::intptr_t PrintCalSelDialog::DoModal() {
    // Lives until the modal loop has ended, so it also spans the string lookups in OnInitDialog.
    GuiResourceScope resources;
    return CDialog::DoModal();
}

bool PrintCalSelDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The list control must be attached before columns or rows can be added through m_list.
    m_list.SubclassDlgItem(kListId, this);
    ui::CListCtrl* list = &m_list;
    ui::CRect area;
    list->GetClientRect(&area);
    list->InsertColumn(0, guiString(39100), ui::LVCFMT_LEFT, area.Width() / 2);
    list->InsertColumn(1, guiString(39101), ui::LVCFMT_LEFT, area.Width() / 2);

    // An archive handed to the constructor is kept; the factory is asked only when there is none.
    if (!m_archive)
        m_archive = KV_COMMON::ArchiveFactory::getArchive(KV_COMMON::TlxCalArchive::getArchiveType());
    m_keys.clear();
    // An archive that cannot list its keys leaves m_keys empty, which the code below treats as not
    // calibrated.
    if (const auto* lister = dynamic_cast<const ORVANTA_CMN::IArchiveStringListProvider*>(m_archive.get())) {
        std::list<std::wstring> keys;
        lister->retrieveList(keys, m_filter);
        m_keys.assign(keys.begin(), keys.end());
    }
    for (std::size_t row = 0; row < m_keys.size(); ++row) {
        const CalibrationKeyParts parts = ParseCalibrationKey(m_keys[row], m_filter);
        list->InsertItem(int(row), parts.tube);
        list->SetItemText(int(row), 1, parts.temperature);
    }

    const bool calibrated = !m_keys.empty();
    if (calibrated) {
        list->SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }
    GetDlgItem(kSaveToFileId)->EnableWindow(calibrated);
    GetDlgItem(ui::IDOK)->EnableWindow(calibrated);
    GetDlgItem(kFileId)->EnableWindow(calibrated);
    GetDlgItem(kNotCalibratedId)->ShowWindow(calibrated ? ui::SW_HIDE : ui::SW_SHOW);
    return true;
}

// -1 stands for no selection or a row beyond m_keys, so callers may index m_keys with any other
// result.
int PrintCalSelDialog::selectedRow() const {
    const int row = m_list.GetNextItem(-1, ui::LVNI_SELECTED);
    return row >= 0 && std::size_t(row) < m_keys.size() ? row : -1;
}

void PrintCalSelDialog::onSaveToFile() {
    // Unticking the box drops the file name chosen earlier.
    if (!IsDlgButtonChecked(kSaveToFileId)) {
        SetDlgItemText(kFileId, L"");
        return;
    }
    const int row = selectedRow();
    if (row < 0)
        return; // nothing to name the file after
    std::wstring folder = m_folder;
    if (folder.empty())
        if (ArchiveManager* manager = GetArchiveManager())
            folder = manager->getArchiveDirectory();
    const std::filesystem::path proposed = DefaultCalibrationDataPath(folder, m_keys[std::size_t(row)], m_filter);
    ui::CFileDialog dialog(false, L".dat", proposed.wstring(),
                           ui::OFN_OVERWRITEPROMPT | ui::OFN_HIDEREADONLY | ui::OFN_NOCHANGEDIR, guiString(22001),
                           this);
    dialog.SetTitle(guiString(22000));
    // A cancelled dialog leaves the file name text as it was.
    if (dialog.DoModal() == ui::IDOK)
        SetDlgItemText(kFileId, dialog.GetPathName());
}

void PrintCalSelDialog::OnOK() {
    if (!GetDlgItem(ui::IDOK)->IsWindowEnabled())
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    // The results are stored before the base OnOK closes the dialog. The file name is empty when
    // the file field is.
    const CalibrationKeyParts parts = ParseCalibrationKey(m_keys[std::size_t(row)], m_filter);
    m_selectedTube = parts.tube;
    m_selectedTemperature = parts.temperature;
    m_fileName = GetDlgItemText(kFileId);
    CDialog::OnOK();
}

} // namespace KV_COMMONGUI
