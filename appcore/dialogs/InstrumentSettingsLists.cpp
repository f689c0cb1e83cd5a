/*
 * Fills and acts on the list controls of the instrument settings dialogs. Saved settings go
 * straight from the archive into the rows; groups are first gathered from the manager, filtered
 * and sorted, then inserted, each row carrying the manager's index because its position no longer
 * tells it. Both lists are emptied before refilling and end with the first row selected.
 */
#include "appcore/dialogs/InstrumentSettingsLists.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/database/InstrumentArchive.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerGroup.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/MessageBox.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/InvalidException.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace ui = platform::ui;

namespace APPCORE {

namespace {

constexpr unsigned kGroupIdString = 210;
constexpr unsigned kTypeString = 211;
constexpr unsigned kConfirmDeleteString = 260; // Are you sure you want to delete "%1"?

void selectFirst(ui::CListCtrl& list) {
    // An empty list has no row 0 to show or select.
    if (list.GetItemCount() == 0)
        return;
    list.EnsureVisible(0, false);
    list.SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
}

bool leftOut(const int* leaveOut, int group) {
    // A null leaveOut ends the loop at once, so nothing is left out; otherwise the array must end
    // with -1.
    for (const int* entry = leaveOut; entry && *entry != -1; ++entry) {
        if (*entry == group)
            return true;
    }
    return false;
}

} // namespace

std::wstring settingsId(const std::wstring& name, const std::wstring& type) {
    return name + L"." + type;
}

void listSettings(ui::CListCtrl& list, InstrumentArchive& archive, const std::wstring& type) {
    list.DeleteAllItems();
    std::vector<std::wstring> names;
    try {
        archive.listStates(names, type);
    } catch (const ArchiveException&) {
        // Listed as far as the archive could; the dialog stays usable.
    }
    for (const std::wstring& name : names)
        list.InsertItem(list.GetItemCount(), name);
    selectFirst(list);
}

bool confirmAndDeleteSettings(InstrumentArchive& archive, const std::wstring& name, const std::wstring& type) {
    std::wstring question = LoadCoreString(kConfirmDeleteString);
    // Searching on from behind the inserted name keeps a "%1" within the name from being expanded
    // again without end.
    for (std::size_t at = question.find(L"%1"); at != std::wstring::npos; at = question.find(L"%1", at + name.size()))
        question.replace(at, 2, name);
    if (ui::AfxMessageBox(question, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return false;
    try {
        archive.deleteState(settingsId(name, type));
    } catch (const ArchiveException& error) {
        ui::AfxMessageBox(error.getInfo().reason, ui::MB_OK);
        return false;
    }
    return true;
}

void addGroupColumns(ui::CListCtrl& list, const ui::CWnd& dialog) {
    ui::CRect window;
    dialog.GetWindowRect(&window);
    // 95/200 is 47.5% for each column, so the two take 95% of the window: at 400 wide, each gets
    // 190.
    const int width = window.Width() * 95 / 200;
    list.InsertColumn(0, LoadCoreString(kGroupIdString), ui::LVCFMT_LEFT, width);
    list.InsertColumn(1, LoadCoreString(kTypeString), ui::LVCFMT_LEFT, width);
}

void listGroups(ui::CListCtrl& list, InstrumentManager& manager, const int* leaveOut) {
    list.DeleteAllItems();
    struct Row {
        std::wstring port;
        std::wstring type;
        int index;
    };
    std::vector<Row> rows;
    // No count is asked for: indices are tried from 0 until getGroup throws InvalidException.
    for (int index = 0;; ++index) {
        ViscometerGroup* group = nullptr;
        try {
            group = manager.getGroup(index);
        } catch (const InvalidException&) {
            break; // past the last group
        }
        // The index follows the manager's numbering, so a skipped group still uses up its number:
        // of three groups with 1 left out, the rows hold 0 and 2.
        if (leftOut(leaveOut, index) || !group->usesTrays())
            continue;
        rows.push_back({group->getPort(), group->getType(), index});
    }
    // The families' searches end in any order, so the manager's order differs from one start to the
    // next: listed by name, the preselected group (and what Enter opens) stays the same.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tie(a.port, a.type) < std::tie(b.port, b.type);
    });
    for (const Row& entry : rows) {
        // The type and the index must go to the row InsertItem returns, where the entry landed.
        const int row = list.InsertItem(list.GetItemCount(), entry.port);
        list.SetItemText(row, 1, entry.type);
        list.SetItemData(row, static_cast<ui::UINT_PTR>(entry.index));
    }
    selectFirst(list);
}

} // namespace APPCORE
