/*
 * Builds the main window and turns its commands into work on the working database. OnCreate sets
 * up the status bar and the view, then starts the core's database thread if the frame was made to
 * reach the core. The archive and import commands first check that the database is free, then ask
 * for their files and options, and only then call the database functions, passing the frame itself
 * along for them to use.
 */
#include "dbmanager/CMainFrame.h"

#include "appcore/database/ArchiveManager.h"
#include "dbmanager/CAboutDlg.h"
#include "dbmanager/CArchiveDlg.h"
#include "dbmanager/DbStrings.h"
#include "dbmanager/MainView.h"
#include "forwarders/EntryPointForwarders.h"
#include "platform/system/Paths.h"
#include "platform/ui/CFileDialog.h"
#include "platform/ui/CWaitCursor.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ShowHelp.h"
#include "viscocommon/CViscoException.h"

#include <QWidget>

namespace ui = platform::ui;

namespace DBMANAGER {

namespace {

constexpr int kNormalWidth = 652;
constexpr int kNormalHeight = 426;

} // namespace

CMainFrame::CMainFrame(bool reachCore) : m_reachCore(reachCore) {
    onCommand(ui::ID_HELP, [this] { ShowHelp(); });
    onCommand(ui::ID_APP_ABOUT, [this] {
        CAboutDlg about(this);
        about.DoModal();
    });
    // Posted, not handled at once, so this command handler returns before the window closes; the
    // frame deletes itself when its window is gone.
    onCommand(ui::ID_APP_EXIT, [this] { PostMessage(ui::WM_CLOSE); });
}

CMainFrame::~CMainFrame() = default;

int CMainFrame::OnCreate() {
    // Each part needs the one before it, and -1 from any step reports that the window could not be
    // created.
    if (CFrameWnd::OnCreate() == -1)
        return -1;
    const ui::UINT indicators[] = {ui::ID_SEPARATOR};
    if (!m_statusBar.Create(this) || !m_statusBar.SetIndicators(indicators, 1))
        return -1;
    m_view = std::make_unique<MainView>();
    if (!m_view->Create(this))
        return -1;
    SetActiveView(m_view.get());
    m_view->OnInitialUpdate();
    // The normal size only: the window manager places the window with its title bar on the screen.
    widget()->resize(kNormalWidth, kNormalHeight);
    SetMessageText(programString(kReadyString));
    if (m_reachCore) {
        // A core that cannot be reached is reported, but creation still succeeds and the window
        // opens.
        try {
            GetArchiveManager()->startDatabaseThread();
        } catch (const CViscoException& error) {
            // An exception without a reason gets the general text instead of an empty box.
            ui::AfxMessageBox(error.getInfo().reason.empty() ? programString(kNoCoreString) : error.getInfo().reason,
                              ui::MB_OK | ui::MB_ICONERROR);
        }
    }
    return 0;
}

std::filesystem::path CMainFrame::workingDatabase() const {
    // A path set in the member wins, and the archive manager is then not asked at all.
    if (m_workingDatabase)
        return *m_workingDatabase;
    std::filesystem::path directory(GetArchiveManager()->getArchiveDirectory());
    // A relative directory is taken from the data folder, not the current one: "db" gives
    // db/samples.mdb under the data folder, while an absolute directory is used as it is.
    if (directory.is_relative())
        directory = platform::paths::dataFolder() / directory;
    return directory / "samples.mdb";
}

void CMainFrame::status(unsigned stringId) {
    SetMessageText(programString(stringId));
}

void CMainFrame::message(unsigned stringId) {
    if (stringId == kDiskShortString || stringId == kAccessNotRestoredString)
        ui::MessageBeep(ui::MB_OK);
    ui::AfxMessageBox(programString(stringId), ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

void CMainFrame::failure(const std::wstring& text) {
    ui::AfxMessageBox(text, ui::MB_OK | ui::MB_ICONERROR);
}

void CMainFrame::information(const std::wstring& text) {
    ui::AfxMessageBox(text, ui::MB_OK | ui::MB_ICONINFORMATION);
}

void CMainFrame::SelectDatabaseDirectory() {
    GetArchiveManager()->selectArchiveDirectory();
}

void CMainFrame::ArchiveOldData() {
    // Checked before any dialog opens, so the user does not choose a file and options in vain.
    if (!workingDatabaseFree(workingDatabase(), *this))
        return;
    ui::CFileDialog files(false, L"MDB", {}, ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT,
                          programString(kFileFilterString), this);
    if (files.DoModal() != ui::IDOK)
        return;
    // Cancelling either dialog returns before archiveOldData is called, so nothing is changed.
    CArchiveDlg options(this);
    if (options.DoModal() != ui::IDOK)
        return;
    ui::CWaitCursor wait;
    archiveOldData(workingDatabase(),
                   {std::filesystem::path(files.GetPathName()), cutoffText(options.cutoff()), options.removeFromWorking()},
                   *this);
}

void CMainFrame::ImportArchive() {
    if (!workingDatabaseFree(workingDatabase(), *this))
        return;
    // True makes this an open dialog, which accepts only a file that exists; archiving uses a save
    // dialog that asks before overwriting.
    ui::CFileDialog files(true, L"MDB", {}, ui::OFN_HIDEREADONLY | ui::OFN_FILEMUSTEXIST,
                          programString(kFileFilterString), this);
    files.SetTitle(programString(kImportTitleString));
    if (files.DoModal() != ui::IDOK)
        return;
    ui::CWaitCursor wait;
    importArchive(workingDatabase(), std::filesystem::path(files.GetPathName()), *this);
}

void CMainFrame::RepairAndCompact() {
    ui::CWaitCursor wait;
    repairAndCompact(workingDatabase(), *this);
}

void CMainFrame::ShowHelp() {
    ui::showHelp((platform::paths::programFolder() / kHelpTopic).wstring());
}

} // namespace DBMANAGER
