#pragma once

// The manager's one window: its form of command buttons, a status bar of one pane that shows what
// a command is doing, and the menu (exit, help, about). Each command runs to its end on the GUI
// thread with the wait cursor. The frame deletes itself when its window is gone. GUI thread.

#include "dbmanager/DatabaseCommands.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CStatusBar.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace DBMANAGER {

class MainView;

class CMainFrame : public platform::ui::CFrameWnd, public CommandReporter {
public:
    static constexpr unsigned kFrameResource = 128;
    static constexpr wchar_t kHelpTopic[] = L"dbmanager.chm::/dbmanager/Archiving_old_data.htm";

    // reachCore: start the core's database thread when the window is made (the tests make the
    // frame without a core).
    explicit CMainFrame(bool reachCore = true);
    ~CMainFrame() override;

    MainView* mainView() const { return m_view.get(); }
    // samples.mdb in the core's database directory, or the one a test gave.
    std::filesystem::path workingDatabase() const;
    // A database of the test's own, for a frame made without a core.
    void useWorkingDatabase(std::filesystem::path database) { m_workingDatabase = std::move(database); }

    void SelectDatabaseDirectory();
    void ArchiveOldData();
    void ImportArchive();
    void RepairAndCompact();
    void ShowHelp();

    void status(unsigned stringId) override;
    void message(unsigned stringId) override;
    void failure(const std::wstring& text) override;
    void information(const std::wstring& text) override;

protected:
    int OnCreate() override;

private:
    bool m_reachCore;
    std::optional<std::filesystem::path> m_workingDatabase;
    platform::ui::CStatusBar m_statusBar;
    std::unique_ptr<MainView> m_view;
};

} // namespace DBMANAGER
