/*
 * Asks for a folder until the user picks one that holds the database file or cancels. Each refused
 * folder becomes the starting point of the next round.
 */
#include "appcore/dialogs/CDirDlg.h"

#include "appcore/common/CoreLibrary.h"
#include "appcore/database/ArchiveManager.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/MessageBox.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace ui = platform::ui;

CDirDlg::CDirDlg(ArchiveManager& manager, ui::CWnd* parent) : m_manager(manager), m_parent(parent) {}

std::intptr_t CDirDlg::DoModal() {
    // Must last until the method returns, because the message string is loaded inside the loop.
    APPCORE::CoreResourceScope resources;
    const std::wstring title = APPCORE::LoadCoreString(kTitleString);
    const std::wstring select = APPCORE::LoadCoreString(kSelectString);
    std::wstring start = m_manager.getArchiveDirectory();
    for (;;) {
        const std::optional<std::wstring> folder = ui::BrowseForFolder(m_parent, title, start, select);
        if (!folder)
            return ui::IDCANCEL;
        // The file name is matched exactly: on this system its letter case is part of it.
        std::error_code error;
        // With an error code, a missing file or unreadable folder counts as not found instead of
        // throwing.
        if (std::filesystem::is_regular_file(APPCORE::ArchiveDatabaseFile(*folder), error)) {
            // Reached only for an accepted folder, so cancelling changes neither the stored
            // directory nor m_chosen.
            m_manager.setArchiveDirectory(*folder);
            m_chosen = *folder;
            return ui::IDOK;
        }
        ui::AfxMessageBox(APPCORE::LoadCoreString(kNotADatabaseFolderString), ui::MB_OK);
        start = *folder;
    }
}
