/*
 * Saves one instrument's settings under a name typed or picked from the list of names already used
 * for its type. Selecting a row copies its name into the edit, and OnOK reads the edit alone, so
 * picking and typing lead down the same path. OnOK trims the name, asks before overwriting, puts
 * the name on the instrument and passes it to the archive. Deleting works on the selected row, not
 * on the edit's text.
 */
#include "appcore/dialogs/CInstrSave.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/common/TextConversion.h"
#include "appcore/database/InstrumentArchive.h"
#include "appcore/dialogs/InstrumentSettingsLists.h"
#include "appcore/dialogs/SubclassedControl.h"
#include "appcore/instruments/ViscometerInstrument.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"

namespace ui = platform::ui;

namespace {

constexpr unsigned kOverwriteString = 300; // "You are about to overwrite an existing instrument configuration. ..."

} // namespace

CInstrSave::CInstrSave(ViscometerInstrument* instrument, ui::CWnd* parent, InstrumentArchive* archive)
    : CDialog(kTemplateId, parent), m_instrument(instrument), m_archive(archive ? archive : GetInstrumentArchive()) {
    onNotify(kSettingsListId, ui::LVN_ITEMCHANGED, [this](ui::NMHDR&, ui::LRESULT&) { copySelectionToName(); });
    // A click on a row that is already selected changes no item state, so the click is handled as
    // well: it brings the name back after the edit was altered.
    onNotify(kSettingsListId, ui::NM_CLICK, [this](ui::NMHDR&, ui::LRESULT&) { copySelectionToName(); });
    onControl(kDeleteId, ui::BN_CLICKED, [this] { onDelete(); });
}

bool CInstrSave::OnInitDialog() {
    CDialog::OnInitDialog();
    // Both members must be tied to their controls before they are used below.
    APPCORE::subclassControl(m_name, kNameId, *this);
    APPCORE::subclassControl(m_settings, kSettingsListId, *this);
    ui::CRect area;
    m_settings.GetClientRect(&area);
    m_settings.InsertColumn(0, L"", ui::LVCFMT_LEFT, area.Width());
    m_name.LimitText(kMaxNameLength);
    APPCORE::listSettings(m_settings, *m_archive, m_instrument->getType());
    // Emptied after the list is filled, since a row selected during the filling would have put its
    // name here through LVN_ITEMCHANGED.
    m_name.SetWindowText(L"");
    return true;
}

void CInstrSave::copySelectionToName() {
    const int selected = m_settings.GetNextItem(-1, ui::LVNI_SELECTED);
    if (selected >= 0)
        m_name.SetWindowText(m_settings.GetItemText(selected, 0));
}

void CInstrSave::OnOK() {
    ui::CWaitCursor wait;
    // A name made up of blanks counts as empty, and OK then does nothing.
    const std::wstring name = APPCORE::trimmed(m_name.GetWindowText());
    if (name.empty())
        return;
    // The question appears only for a name already in the list. Cancel clears the edit and keeps
    // the dialog open for another name; OK goes on to the save.
    if (m_settings.FindItemByText(name) >= 0 &&
        ui::AfxMessageBox(APPCORE::LoadCoreString(kOverwriteString), ui::MB_OKCANCEL) == ui::IDCANCEL) {
        m_name.SetWindowText(L"");
        return;
    }
    // Set before the save, so that the archive is given an instrument that already carries the new
    // name.
    m_instrument->setSettingsName(name);
    try {
        m_archive->saveSettings(APPCORE::settingsId(name, m_instrument->getType()), m_instrument);
    } catch (const ArchiveException& error) {
        // After a failed save the dialog stays open with the name still in the edit, so the user
        // can try again.
        ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
        return;
    }
    EndDialog(ui::IDOK);
}

void CInstrSave::onDelete() {
    // Without a selected row there is nothing to delete, whatever the edit contains.
    const int selected = m_settings.GetNextItem(-1, ui::LVNI_SELECTED);
    if (selected < 0)
        return;
    const std::wstring type = m_instrument->getType();
    if (APPCORE::confirmAndDeleteSettings(*m_archive, m_settings.GetItemText(selected, 0), type))
        APPCORE::listSettings(m_settings, *m_archive, type);
}

void CInstrSave::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    if (key == ui::VK_DELETE) {
        onDelete();
        return;
    }
    CDialog::OnKeyDown(key, repeat, flags);
}
