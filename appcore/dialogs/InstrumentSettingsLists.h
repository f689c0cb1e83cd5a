#pragma once

// What the instrument settings dialogs share: the saved settings of an instrument type (records
// "<name>.<type>" of the State table) and the instrument groups, shown in list controls. GUI thread.

#include <string>

class InstrumentArchive;
class InstrumentManager;

namespace platform::ui {
class CListCtrl;
class CWnd;
} // namespace platform::ui

namespace APPCORE {

// The record ID of a settings name of an instrument type.
std::wstring settingsId(const std::wstring& name, const std::wstring& type);

// Fills the list with the names saved for the type and selects the first. A failure of the archive
// leaves the list as far as it got.
void listSettings(platform::ui::CListCtrl& list, InstrumentArchive& archive, const std::wstring& type);

// Asks whether to delete the settings (string 260) and, unless the answer is No, deletes them. An
// archive failure shows its reason. True when the record was deleted.
bool confirmAndDeleteSettings(InstrumentArchive& archive, const std::wstring& name, const std::wstring& type);

// The two columns of a group list, "Group ID" and "Type", each 95/200 of the dialog's width.
void addGroupColumns(platform::ui::CListCtrl& list, const platform::ui::CWnd& dialog);
// Fills the list with the groups that use trays (port, type, the group index as row data), leaving
// out the indices of leaveOut (ended by -1; null for none), then selects the first row.
void listGroups(platform::ui::CListCtrl& list, InstrumentManager& manager, const int* leaveOut);

} // namespace APPCORE
