/*
 * Links a list of instrument groups with a list of saved settings. Selecting a group takes the
 * type from column 1 of its row and fills the second list with the names saved for that type;
 * selecting one of those copies it into the name edit. The chosen type is kept in no member:
 * onDelete reads it from the selected group row when it is needed. OnOK checks the name and the
 * selection and closes the dialog, so the archive is changed here only by a deletion.
 */
#include "appcore/dialogs/CInstrStr.h"

#include "appcore/common/CoreHelp.h"
#include "appcore/common/CoreLibrary.h"
#include "appcore/common/TextConversion.h"
#include "appcore/database/InstrumentArchive.h"
#include "appcore/dialogs/InstrumentSettingsLists.h"
#include "appcore/dialogs/SubclassedControl.h"
#include "appcore/instruments/InstrumentManager.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MessageBox.h"

#include <utility>

namespace ui = platform::ui;

namespace {

constexpr unsigned kSelectGroupString = 243; // "Please select an instrument group."
constexpr unsigned kOverwriteString = 300;   // "You are about to overwrite an existing instrument configuration. ..."

// GetKeyState returns a negative value while a key is held down, because the top bit is set; the
// low bit alone, a toggle state, does not count.
bool modifierDown() {
    return ui::GetKeyState(ui::VK_SHIFT) < 0 || ui::GetKeyState(ui::VK_CONTROL) < 0 || ui::GetKeyState(ui::VK_MENU) < 0;
}

} // namespace

CInstrStr::CInstrStr(const int* leaveOut, ui::CWnd* parent, InstrumentArchive* archive, InstrumentManager* manager)
    : CDialog(kTemplateId, parent), m_leaveOut(leaveOut), m_archive(archive ? archive : GetInstrumentArchive()),
      m_manager(manager ? manager : GetInstrumentManager()) {
    onNotify(kGroupListId, ui::LVN_ITEMCHANGED, [this](ui::NMHDR& header, ui::LRESULT&) { onGroupChanged(header); });
    onNotify(kGroupListId, ui::LVN_KEYDOWN, [this](ui::NMHDR& header, ui::LRESULT&) { onGroupKey(header); });
    onNotify(kGroupListId, ui::LVN_ENDLABELEDIT, [](ui::NMHDR& header, ui::LRESULT& result) {
        // A new text, when editing was not cancelled, becomes the row's.
        result = reinterpret_cast<ui::NMLABELEDIT&>(header).text != nullptr;
    });
    onNotify(kSettingsListId, ui::LVN_ITEMCHANGED, [this](ui::NMHDR&, ui::LRESULT&) { copySelectionToName(); });
    // A click on the row already selected sends no item change, so this brings its name back after
    // the user has edited the text.
    onNotify(kSettingsListId, ui::NM_CLICK, [this](ui::NMHDR&, ui::LRESULT&) { copySelectionToName(); });
    onControl(kRefreshId, ui::BN_CLICKED, [this] { onRefresh(); });
    onControl(kDeleteId, ui::BN_CLICKED, [this] { onDelete(); });
    onCommand(ui::ID_HELP, [this] { showHelp(); });
    // Returning 1 marks the help request as handled.
    onMessage(ui::WM_COMMANDHELP, [this](ui::WPARAM, ui::LPARAM) -> ui::LRESULT {
        showHelp();
        return 1;
    });
}

// Looks the control up on each call and dereferences it without a check, so it may be used only
// while the dialog's window exists.
ui::CListCtrl& CInstrStr::groups() const {
    return *GetDlgItemAs<ui::CListCtrl>(kGroupListId);
}

int CInstrStr::selectedGroupRow() const {
    return groups().GetNextItem(-1, ui::LVNI_SELECTED);
}

bool CInstrStr::OnInitDialog() {
    CDialog::OnInitDialog();
    // Must come before the other uses of m_settings, including those set off when filling the
    // group list selects a row.
    APPCORE::subclassControl(m_settings, kSettingsListId, *this);
    ui::CRect area;
    m_settings.GetClientRect(&area);
    m_settings.InsertColumn(0, L"", ui::LVCFMT_LEFT, area.Width());
    GetDlgItemAs<ui::CEdit>(kNameId)->LimitText(kMaxNameLength);
    groups().SetLabelEditLimit(kMaxGroupLabelLength);
    APPCORE::addGroupColumns(groups(), *this);
    APPCORE::listGroups(groups(), *m_manager, m_leaveOut);
    return true;
}

void CInstrStr::onGroupChanged(const ui::NMHDR& header) {
    const auto& change = reinterpret_cast<const ui::NMLISTVIEW&>(header);
    // Moving the selection from row 0 to row 2 reports both rows: row 0 comes without the selected
    // bit and is passed over, row 2 comes with it and lists its type's settings. A negative item
    // names no single row whose type could be read.
    if (!(change.uNewState & ui::LVIS_SELECTED) || change.iItem < 0)
        return;
    APPCORE::listSettings(m_settings, *m_archive, groups().GetItemText(change.iItem, 1));
}

void CInstrStr::onGroupKey(const ui::NMHDR& header) {
    const auto& key = reinterpret_cast<const ui::NMKEY&>(header);
    // Starts editing on F2 alone; with Shift, Ctrl or Alt held the key is left without action
    // here.
    if (key.wVKey != ui::VK_F2 || modifierDown())
        return;
    const int row = selectedGroupRow();
    if (row >= 0)
        groups().EditLabel(row);
}

void CInstrStr::copySelectionToName() {
    // Deselecting also sends an item change; the name edit then keeps its text.
    const int selected = m_settings.GetNextItem(-1, ui::LVNI_SELECTED);
    if (selected >= 0)
        SetDlgItemText(kNameId, m_settings.GetItemText(selected, 0));
}

void CInstrStr::onRefresh() {
    ui::CWaitCursor wait;
    // The poll comes before the listing, so that groups it has added to the manager by then are
    // shown. The wait cursor covers both steps.
    m_manager->pollForInstruments();
    APPCORE::listGroups(groups(), *m_manager, m_leaveOut);
}

void CInstrStr::onDelete() {
    const int group = selectedGroupRow();
    const int selected = m_settings.GetNextItem(-1, ui::LVNI_SELECTED);
    // Both selections are needed: the group row gives the type and the settings row the name, and
    // together they identify the record.
    if (group < 0 || selected < 0)
        return;
    const std::wstring type = groups().GetItemText(group, 1);
    if (APPCORE::confirmAndDeleteSettings(*m_archive, m_settings.GetItemText(selected, 0), type))
        APPCORE::listSettings(m_settings, *m_archive, type);
}

void CInstrStr::OnKeyDown(ui::UINT key, ui::UINT repeat, ui::UINT flags) {
    if (key == ui::VK_DELETE) {
        onDelete();
        return;
    }
    CDialog::OnKeyDown(key, repeat, flags);
}

void CInstrStr::OnOK() {
    const std::wstring name = APPCORE::trimmed(GetDlgItemText(kNameId));
    if (name.empty())
        return;
    // The list holds the names of the type last selected, so a name saved only under another type
    // raises no question. Cancel clears the name and keeps the dialog open.
    if (m_settings.FindItemByText(name) >= 0 &&
        ui::AfxMessageBox(APPCORE::LoadCoreString(kOverwriteString), ui::MB_OKCANCEL) == ui::IDCANCEL) {
        SetDlgItemText(kNameId, L"");
        return;
    }
    // Checked after the name, so an empty name returns silently before this message can appear.
    // The dialog stays open until a group is selected.
    if (selectedGroupRow() < 0) {
        ui::AfxMessageBox(APPCORE::LoadCoreString(kSelectGroupString), ui::MB_OK);
        return;
    }
    EndDialog(ui::IDOK);
}

void CInstrStr::showHelp() {
    APPCORE::ShowCoreHelpTopic(kHelpTopic);
}
