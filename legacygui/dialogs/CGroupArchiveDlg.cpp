/*
 * Runs one modal dialog for both saving and restoring a group's settings: it lists the archive's
 * names, offers a check box per instrument and passes the choices to GroupArchive on OK. The mode
 * decides whether the name box shows, which boxes are enabled and which operation runs. Slots()
 * ties the group to the boxes by position, entry i belonging to kSlotBoxes[i]. The group and the
 * archive are not owned and must outlive the dialog.
 */
#include "legacygui/dialogs/CGroupArchiveDlg.h"

#include "appcore/database/InstrumentArchive.h"
#include "appcore/instruments/HVXViscometerGroup.h"
#include "appcore/instruments/InstrumentManager.h"
#include "legacy/driver/C_Viscometer.h"
#include "legacygui/ModuleResources.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"

namespace LX_41 {

namespace ui = platform::ui;

CGroupArchiveDlg::CGroupArchiveDlg(APPCORE::HVXViscometerGroup& group, int mode, ui::CWnd* parent,
                                   InstrumentArchive* archive, std::function<void()> notifyMonitors)
    : CDialog(IDD, parent), m_group(group), m_mode(mode), m_archive(archive ? archive : GetInstrumentArchive()),
      m_notifyMonitors(std::move(notifyMonitors)) {
    if (!m_notifyMonitors)
        m_notifyMonitors = [] {
            // The manager is looked up at each notice rather than when the dialog is built, and
            // without one the notice does nothing.
            if (InstrumentManager* manager = GetInstrumentManager())
                manager->notifyMonitors();
        };
    onNotify(kList, ui::LVN_ITEMCHANGED, [this](ui::NMHDR&, ui::LRESULT&) { CopySelectionToName(); });
    // Clicking a name that is already selected changes no item state, so the click is handled too;
    // it brings the name back after the user has edited it.
    onNotify(kList, ui::NM_CLICK, [this](ui::NMHDR&, ui::LRESULT&) { CopySelectionToName(); });
    onControl(kName, ui::EN_CHANGE, [this] { m_name.Sanitize(); });
}

std::vector<GroupArchive::Slot> CGroupArchiveDlg::Slots() const {
    std::vector<GroupArchive::Slot> instruments;
    // A group larger than the number of boxes is cut to fit. A count of 0 skips the division
    // below.
    const int count = std::min<int>(m_group.getMaxViscometerCount(), int(std::size(kSlotBoxes)));
    // Two trays per TLX-41, one per MiniLX: an instrument's first tray finds it.
    const int traysPerInstrument =
        count > 0 ? std::max(1, m_group.getMaxTrayCount() / m_group.getMaxViscometerCount()) : 1;
    for (int i = 0; i < count; ++i) {
        GroupArchive::Slot slot;
        // With 4 instruments and 8 trays the step is 2, so i = 1 asks for tray 2; with 4 trays it
        // asks for tray 1.
        slot.instrument = m_group.getInstrumentForTray(traysPerInstrument * i);
        if (auto* driver = dynamic_cast<C_Viscometer*>(slot.instrument))
            slot.address = driver->GetAddress();
        // A missing instrument still takes its place in the result, unchecked, so later entries
        // keep matching their boxes.
        slot.checked = slot.instrument && IsDlgButtonChecked(kSlotBoxes[i]) == ui::BST_CHECKED;
        instruments.push_back(slot);
    }
    return instruments;
}

bool CGroupArchiveDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_name.SubclassDlgItem(kName, this);
    m_list.SubclassDlgItem(kList, this);
    ui::CRect area;
    m_list.GetClientRect(&area);
    m_list.InsertColumn(0, L"", ui::LVCFMT_LEFT, area.Width());
    m_name.LimitText(GroupArchive::kMaxNameLength);
    FillConfigurationList();
    if (m_mode == kSave) {
        // Has to follow the filling of the list, which selects the first name and can thereby copy
        // it into this box.
        m_name.SetWindowText(L"");
    } else {
        m_name.ShowWindow(ui::SW_HIDE);
        if (ui::CWnd* label = GetDlgItem(kNameLabel))
            label->ShowWindow(ui::SW_HIDE);
    }
    const std::vector<GroupArchive::Slot> instruments = Slots();
    for (std::size_t i = 0; i < std::size(kSlotBoxes); ++i) {
        ui::CWnd* box = GetDlgItem(kSlotBoxes[i]);
        if (!box)
            continue;
        CheckDlgButton(kSlotBoxes[i], ui::BST_UNCHECKED);
        const bool present = i < instruments.size() && instruments[i].instrument;
        if (present)
            box->SetWindowText(GroupArchive::SlotText(*instruments[i].instrument));
        // Offered is asked only about instruments that exist; boxes beyond the group's size are
        // disabled.
        box->EnableWindow(present && GroupArchive::Offered(instruments[i], m_mode == kRestore));
    }
    return true;
}

void CGroupArchiveDlg::FillConfigurationList() {
    m_list.DeleteAllItems();
    try {
        for (const std::wstring& name : GroupArchive::Configurations(*m_archive, m_group.getType()))
            m_list.InsertItem(m_list.GetItemCount(), name);
    } catch (const ArchiveException&) {
        // The list keeps what it got; saving under a new name still works.
    }
    if (m_list.GetItemCount() > 0) {
        m_list.EnsureVisible(0, false);
        // Selecting the first name gives restore mode a choice from the start.
        m_list.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    }
}

std::vector<std::wstring> CGroupArchiveDlg::Configurations() const {
    std::vector<std::wstring> names;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        names.push_back(m_list.GetItemText(i, 0));
    return names;
}

void CGroupArchiveDlg::CopySelectionToName() {
    if (m_mode != kSave)
        return;
    const int selected = m_list.GetNextItem(-1, ui::LVNI_SELECTED);
    // Item changes are also reported when a selection is lost; without a selected line the typed
    // name stays.
    if (selected >= 0)
        m_name.SetWindowText(m_list.GetItemText(selected, 0));
}

void CGroupArchiveDlg::OnOK() {
    ui::CWaitCursor wait;
    GroupArchive::Result result;
    if (m_mode == kSave) {
        // The names shown in the list are passed as the existing ones, and the question is put
        // only if Save calls the function.
        result = GroupArchive::Save(*m_archive, m_name.GetWindowText(), Configurations(), Slots(), [] {
            return ui::AfxMessageBox(ModuleString(GroupArchive::kStrOverwrite), ui::MB_OKCANCEL) == ui::IDOK;
        });
    } else {
        const int selected = m_list.GetNextItem(-1, ui::LVNI_SELECTED);
        const std::wstring name = selected >= 0 ? m_list.GetItemText(selected, 0) : std::wstring();
        // A null pointer says that nothing is selected, which an empty name could not express
        // clearly.
        result = GroupArchive::Restore(*m_archive, selected >= 0 ? &name : nullptr, Slots(), m_notifyMonitors);
    }
    if (result.outcome == GroupArchive::Outcome::kStayOpen)
        return;
    if (result.outcome == GroupArchive::Outcome::kClearName) {
        m_name.SetWindowText(L"");
        return;
    }
    // An instrument left as it was is said, not passed over.
    std::wstring failures;
    for (const std::wstring& reason : result.failures)
        failures += (failures.empty() ? L"" : L"\n") + reason;
    if (!failures.empty())
        ui::AfxMessageBox(failures, ui::MB_OK | ui::MB_ICONEXCLAMATION);
    EndDialog(ui::IDOK);
}

void RunConfigurationDialog(APPCORE::HVXViscometerGroup& group, int mode) {
    // Declared before the dialog so that the module's resources stay in force until the dialog has
    // been destroyed.
    ModuleResourceScope resources;
    CGroupArchiveDlg dialog(group, mode);
    dialog.DoModal();
}

} // namespace LX_41
