#pragma once

// The sample positions of one tray on its tray page: a row per position with the position number and
// the sample identifier, and the test that will run there (the method's name) or, once it has ended,
// its result. Identifiers are edited in place (F2, double click); the sample action menu (F5, right
// click) and keys set methods and run the sample commands. While the tray runs, the tray's threads
// report through the watchers, which only post messages; the rows are brought up to date on the GUI
// thread.

#include "platform/system/Export.h"
#include "kincoregui/samples/SampleCommands.h"

#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "framework/IActionThreadWatcher.h"
#include "framework/IActionWatcher.h"
#include "viscocommon/SampleListControl.h"

#include <QIcon>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace platform::ui {
class CStatusBar;
}

namespace KV_COMMONGUI {

class IClearTrays;

class ORVANTA_EXPORT SampleList : public HVXCMN::SampleListControl,
                   public ViscometerArrayMonitor,
                   public ORVANTA_CMN::IActionThreadWatcher,
                   public ORVANTA_CMN::IActionWatcher {
public:
    static constexpr int kControlId = 8001;
    static constexpr platform::ui::UINT kActionBegun = 38400;
    static constexpr platform::ui::UINT kThreadFinished = 38401;
    static constexpr platform::ui::UINT kActionFinished = 38402;
    static constexpr platform::ui::UINT kFirstMethodCommand = 29000;
    static constexpr int kIdLimit = 21;
    // Item data of a row whose test is being configured.
    static constexpr platform::ui::UINT_PTR kConfiguringMark = 0x100;
    // The pictures of bitmap 142 beside the rows.
    enum RowImage { NoImage = 0, MustConfigureImage = 1, ConfiguringImage = 2 };

    SampleList(KV_COMMON::IKinematicInstrument* instrument, int pagePosition, std::uint8_t trayIndex,
               SampleClipboard& clipboard, KV_COMMON::ITestActionFactory* factory,
               std::shared_ptr<KV_COMMON::ITestActionTray> tray, IClearTrays* clearTrays);
    ~SampleList() override;

    bool create(platform::ui::CWnd* page, const platform::ui::CRect& rectangle);
    void refreshSamples();
    void clearTray();
    void setSampleID(int row, const std::wstring& text);
    SampleCommands& commands() { return m_commands; }
    // The group frame's status bar, whose pane (page position + 1) shows the running position.
    void setStatusBar(platform::ui::CStatusBar* bar) { m_statusBar = bar; }

    // The sample action menu at the screen point for the row; the chosen command is run.
    void showActionMenu(int row, int x, int y);
    // Opens the in-place editor of the row's sample identifier.
    bool editIdentifier(int row);
    // The end of an in-place edit of a row (from the page, which hears the list's notification).
    void endLabelEdit(int row, const std::wstring* text);
    // The row under the point (client coordinates of the rows' area), or at its height left of the
    // columns; -1 when none.
    int hitRow(int x, int y) const;
    // The picture shown beside the row.
    RowImage rowImage(int row) const;

    // ViscometerArrayMonitor
    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray*) override { refreshSamples(); }
    // IActionWatcher
    void onActionBegin(const std::wstring& context) override;
    void onActionFinish(const std::wstring& context) override;
    void onActionStatus(const std::wstring&, const std::wstring&) override {}
    // IActionThreadWatcher
    void onPauseThread(std::uint8_t) override {}
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override;

    bool PreTranslateMessage(platform::ui::MSG& msg) override;

protected:
    void OnDestroy() override;
    void OnAttach() override;
    void OnDetach() override;
    void OnContextMenu(platform::ui::CWnd* window, platform::ui::CPoint screen) override;
    bool OnRowKey(platform::ui::UINT key, bool control) override;
    bool OpenNextEditor(int row) override;

private:
    void runMenuCommand(int row, unsigned command, std::size_t methodCount);
    void configureRow(int row);
    // The row marked as being configured while its dialog is open.
    void configureMarked(int row);
    void showRowImage(int row, const ORVANTA_CMN::IAction* action);
    void editComment(int row);
    void assignSequentialIDs();
    void archiveCommand(int mode);
    void postFromContext(platform::ui::UINT message, const std::wstring& context);
    std::wstring rowText(int row, const ORVANTA_CMN::IAction* action) const;
    std::wstring actionText(const std::shared_ptr<ORVANTA_CMN::IAction>& action) const;
    int currentRow() const;
    // A click or double click on the row goes ahead; otherwise it beeps and does nothing.
    bool clickAllowed(int row);

    KV_COMMON::IKinematicInstrument* m_instrument;
    int m_pagePosition;
    std::uint8_t m_trayIndex;
    std::shared_ptr<KV_COMMON::ITestActionTray> m_tray;
    IClearTrays* m_clearTrays;
    SampleCommands m_commands;
    std::wstring m_defaultId;
    platform::ui::CStatusBar* m_statusBar = nullptr;
    int m_monitorIndex = -1;
    QObject* m_clickFilter = nullptr;
    std::array<QIcon, 3> m_images;
};

} // namespace KV_COMMONGUI
