/*
 * Shows the instrument groups in a list and keeps the index of the one the user picks. Each row
 * carries its group's index as item data, and both the refill and OnOK go by that instead of the
 * row number. While the modal loop runs the dialog is registered as a monitor of the manager, so a
 * change of the groups comes back through onArrayChanged and rebuilds the rows.
 */
#include "appcore/dialogs/CGroupLoad.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/dialogs/InstrumentSettingsLists.h"
#include "appcore/instruments/InstrumentManager.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/MessageBox.h"

namespace ui = platform::ui;

namespace {

constexpr unsigned kSelectGroupString = 243; // "Please select an instrument group."

} // namespace

CGroupLoad::CGroupLoad(const int* leaveOut, ui::CWnd* parent, InstrumentManager* manager)
    : CDialog(kTemplateId, parent), m_leaveOut(leaveOut), m_manager(manager ? manager : GetInstrumentManager()) {
    // This dialog offers no help: the request is answered without action.
    onMessage(ui::WM_COMMANDHELP, [](ui::WPARAM, ui::LPARAM) -> ui::LRESULT { return 1; });
    onCommand(ui::ID_HELP, [] {});
    // A double click on a group opens it, as OK does.
    onNotify(kGroupListId, ui::NM_DBLCLK, [this](ui::NMHDR&, ui::LRESULT&) { OnOK(); });
}

// The guard's destructor takes the monitor off however the loop ends, an exception included;
// otherwise the manager would go on calling a dialog that may be gone.
std::intptr_t CGroupLoad::DoModal() {
    // The search may still be finding groups: the list follows the manager, as the error bar does.
    struct Watch {
        InstrumentManager& manager;
        int handle;
        ~Watch() { manager.removeMonitor(handle); }
    } watch{*m_manager, m_manager->addMonitor(this)};
    return CDialog::DoModal();
}

void CGroupLoad::onArrayChanged(ViscometerGroupArray*) {
    // The registration begins before the window is created and outlasts it, so a call can come
    // when there is no list to fill.
    auto* groups = IsWindow() ? GetDlgItemAs<ui::CListCtrl>(kGroupListId) : nullptr;
    if (!groups)
        return;
    // The selection is remembered by group index, because a refill can move rows: group 4 may
    // stand in row 1 before and in row 2 after.
    const int selected = groups->GetNextItem(-1, ui::LVNI_SELECTED);
    const ui::UINT_PTR chosen = selected >= 0 ? groups->GetItemData(selected) : 0;
    APPCORE::listGroups(*groups, *m_manager, m_leaveOut);
    if (selected < 0)
        return;
    for (int row = 0; row < groups->GetItemCount(); ++row) {
        if (groups->GetItemData(row) != chosen)
            continue;
        const ui::UINT both = ui::LVIS_SELECTED | ui::LVIS_FOCUSED;
        // Row 0 is cleared first, so that it does not stay marked beside the chosen row if the
        // refill selected it.
        groups->SetItemState(0, 0, both);
        groups->SetItemState(row, both, both);
        groups->EnsureVisible(row, false);
        break;
    }
}

bool CGroupLoad::OnInitDialog() {
    CDialog::OnInitDialog();
    auto* groups = GetDlgItemAs<ui::CListCtrl>(kGroupListId);
    APPCORE::addGroupColumns(*groups, *this);
    APPCORE::listGroups(*groups, *m_manager, m_leaveOut);
    GotoDlgCtrl(groups);
    // False tells the dialog code that the focus has already been set; true would move it to the
    // default control.
    return false;
}

void CGroupLoad::OnOK() {
    auto* groups = GetDlgItemAs<ui::CListCtrl>(kGroupListId);
    const int selected = groups->GetNextItem(-1, ui::LVNI_SELECTED);
    if (selected < 0) {
        ui::AfxMessageBox(APPCORE::LoadCoreString(kSelectGroupString), ui::MB_OK);
        return;
    }
    m_selectedGroup = static_cast<int>(groups->GetItemData(selected));
    EndDialog(ui::IDOK);
}
