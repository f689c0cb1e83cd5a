#pragma once

// The "Select Archive Directory" chooser: a folder chooser that shows folders only and starts in
// the current database directory. A folder is taken only when it holds the database file
// samples.mdb; otherwise the user is told so (string 236) and chooses again. The folder taken is
// stored through ArchiveManager::setArchiveDirectory for the next start; the running program keeps
// its directory. Runs with the core's resources current. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/UiDefs.h"

#include <cstdint>
#include <string>

class ArchiveManager;

namespace platform::ui {
class CWnd;
}

class ORVANTA_EXPORT CDirDlg {
public:
    static constexpr unsigned kNotADatabaseFolderString = 236;
    static constexpr unsigned kTitleString = 239;  // "Select Archive Directory"
    static constexpr unsigned kSelectString = 240; // the OK button: "Select"

    explicit CDirDlg(ArchiveManager& manager, platform::ui::CWnd* parent = nullptr);

    // IDOK once a folder holding the database is chosen and stored; IDCANCEL when the user cancels.
    std::intptr_t DoModal();
    // After IDOK: the folder chosen, as the chooser gave it.
    const std::wstring& chosenFolder() const { return m_chosen; }

private:
    ArchiveManager& m_manager;
    platform::ui::CWnd* m_parent;
    std::wstring m_chosen;
};
