/*
 * Restores saved settings into one instrument. The list holds the names saved for the instrument's
 * type, and the check boxes say which parts to take. OnOK joins the ticked boxes into a flag word,
 * has the archive load the chosen record into the instrument and then tells the manager's
 * monitors. Deleting, by button or by key, goes through onDelete, which lists the names again
 * afterwards.
 */
#include "appcore/dialogs/CInstrLoad.h"

#include "appcore/database/InstrumentArchive.h"
#include "appcore/dialogs/InstrumentSettingsLists.h"
#include "appcore/dialogs/SubclassedControl.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "appcore/security/SecurityManager.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"

namespace ui = platform::ui;

namespace {

// Lowest user levels for the restricted check boxes: level 50 sees the instrument and tray boxes
// but not the service box, level 100 sees them all, and level 49 is left with sample information.
constexpr int kManagerLevel = 50;
constexpr int kServiceLevel = 100;

} // namespace

CInstrLoad::CInstrLoad(ViscometerInstrument* instrument, ui::CWnd* parent, InstrumentArchive* archive,
                       InstrumentManager* manager, SecurityManager* security)
    : CDialog(kTemplateId, parent), m_instrument(instrument), m_archive(archive ? archive : GetInstrumentArchive()),
      m_manager(manager ? manager : GetInstrumentManager()), m_security(security ? security : GetSecurityManager()) {
    onControl(kDeleteId, ui::BN_CLICKED, [this] { onDelete(); });
    // This dialog offers no help: the request is answered without action.
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return 1; });
    onCommand(ui::ID_HELP, [] {});
}

bool CInstrLoad::OnInitDialog() {
    CDialog::OnInitDialog();
    // The list member must be tied to its control before the calls below, which act on the control
    // through it.
    APPCORE::subclassControl(m_settings, kSettingsListId, *this);
    ui::CRect area;
    m_settings.GetClientRect(&area);
    m_settings.InsertColumn(0, L"", ui::LVCFMT_LEFT, area.Width());
    const int level = m_security->getUserLevel();
    if (level < kServiceLevel)
        GetDlgItem(kServiceSettingsId)->ShowWindow(ui::SW_HIDE);
    if (level < kManagerLevel) {
        GetDlgItem(kInstrumentSettingsId)->ShowWindow(ui::SW_HIDE);
        GetDlgItem(kTraySettingsId)->ShowWindow(ui::SW_HIDE);
    }
    APPCORE::listSettings(m_settings, *m_archive, m_instrument->getType());
    return true;
}

// Joins one bit for each ticked box; 0 means that nothing is to be restored.
int CInstrLoad::restoreFlags() const {
    int flags = 0;
    if (IsDlgButtonChecked(kServiceSettingsId) == ui::BST_CHECKED)
        flags |= InstrumentArchive::kRestoreServiceSettings;
    if (IsDlgButtonChecked(kInstrumentSettingsId) == ui::BST_CHECKED)
        flags |= InstrumentArchive::kRestoreInstrumentSettings;
    if (IsDlgButtonChecked(kTraySettingsId) == ui::BST_CHECKED)
        flags |= InstrumentArchive::kRestoreTraySettings;
    if (IsDlgButtonChecked(kSampleInformationId) == ui::BST_CHECKED)
        flags |= InstrumentArchive::kRestoreSampleInformation;
    return flags;
}

void CInstrLoad::OnOK() {
    ui::CWaitCursor wait;
    const int flags = restoreFlags();
    const int selected = m_settings.GetNextItem(-1, ui::LVNI_SELECTED);
    // With no box ticked or no name selected there is nothing to load: the dialog closes as after
    // a success, with the instrument untouched and no monitor told.
    if (flags == 0 || selected < 0) {
        EndDialog(ui::IDOK);
        return;
    }
    // The record id joins name and type, so the row "Run1" for type "T1" stands for the record
    // "Run1.T1".
    const std::wstring id = APPCORE::settingsId(m_settings.GetItemText(selected, 0), m_instrument->getType());
    try {
        m_archive->loadSettings(id, m_instrument, flags);
    } catch (const ArchiveException& error) {
        // A failed load shows the archive's reason and leaves the dialog open for another choice;
        // the monitors are not told.
        ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
        return;
    }
    // Comes after the load, so that monitors reading the instrument find the restored values.
    m_manager->notifyMonitors();
    EndDialog(ui::IDOK);
}

void CInstrLoad::onDelete() {
    const int selected = m_settings.GetNextItem(-1, ui::LVNI_SELECTED);
    if (selected < 0)
        return;
    const std::wstring type = m_instrument->getType();
    // The list is rebuilt only when the helper reports a deletion; otherwise the rows and the
    // selection stay as they are.
    if (APPCORE::confirmAndDeleteSettings(*m_archive, m_settings.GetItemText(selected, 0), type))
        APPCORE::listSettings(m_settings, *m_archive, type);
}

// Delete pressed in the list arrives here too, because CInstrLoadListCtrl sends it on as a
// key-down message.
void CInstrLoad::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    if (key == ui::VK_DELETE) {
        onDelete();
        return;
    }
    CDialog::OnKeyDown(key, repeat, flags);
}
