#pragma once

// The tray manager of an instrument group: a tab and a tray page per tray position of the group, and
// the Run, Pause, Resume and Abort buttons under them (Wash Tubes, Save IDs and Restore IDs exist
// but stay hidden). The buttons follow the pages' answers, on a 500 ms timer and whenever a tray's
// thread begins, pauses, resumes or ends. The sheet never talks to an instrument: each tray is driven
// by the test-action tray the group's test-action manager made for it. GUI thread, except the
// watcher calls, which only post messages.

#include "kincoregui/samples/SampleCommands.h"
#include "kincoregui/tray/IClearTrays.h"
#include "kincoregui/tray/ITrayAvailability.h"

#include "appcore/instruments/ViscometerArrayMonitor.h"
#include "framework/IActionThreadWatcher.h"
#include "platform/system/Export.h"
#include "platform/ui/CButton.h"
#include "platform/ui/CFont.h"
#include "platform/ui/CWnd.h"

#include <memory>
#include <string>
#include <vector>

class CChildFrame;
class ViscometerGroup;

namespace KV_COMMONGUI {

class DisableTabCtrl;
class ITestActionManager;
class TrayPage;

class ORVANTA_EXPORT TraySheet : public platform::ui::CWnd,
                                 public ViscometerArrayMonitor,
                                 public ORVANTA_CMN::IActionThreadWatcher,
                                 public IClearTrays {
public:
    static constexpr int kAbortId = 8003;
    static constexpr int kRunId = 8004;
    static constexpr int kPauseId = 8005;
    static constexpr int kResumeId = 8006;
    static constexpr int kWashId = 8007;
    static constexpr int kSaveIdsId = 8008;
    static constexpr int kRestoreIdsId = 8009;
    static constexpr int kTabsId = 8010;
    static constexpr platform::ui::UINT_PTR kTimerId = 21;
    static constexpr platform::ui::UINT kTimerPeriod = 500;
    static constexpr platform::ui::UINT kUpdateButtons = 38402;

    TraySheet(ViscometerGroup& group, std::shared_ptr<ITestActionManager> manager);
    ~TraySheet() override;

    // Builds the sheet inside the view; frame: the group frame (caption, status bar), may be null.
    bool create(platform::ui::CWnd* view, CChildFrame* frame);
    // The size the sheet needs.
    platform::ui::CSize size() const;

    int pageCount() const { return static_cast<int>(m_pages.size()); }
    TrayPage* page(int position) const;
    ITrayAvailability* availability(int position) const;
    int activePage() const { return m_active; }
    bool isTabEnabled(int position) const;
    void updateButtons();
    void refresh();
    // The close question: non-zero keeps the frame open. reason: the close request's word parameter.
    platform::ui::LRESULT closeQuery(platform::ui::WPARAM reason = 0);

    void runTrays();
    void abortTrays();
    void pauseTrays();
    void resumeTrays();

    // IClearTrays
    void clearTrays() override;
    // ViscometerArrayMonitor
    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray*) override { refresh(); }
    // IActionThreadWatcher
    void onPauseThread(std::uint8_t) override;
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override;
    void onThreadBegin() override;
    void onThreadFinish() override;

    bool PreTranslateMessage(platform::ui::MSG& msg) override;

protected:
    void OnTimer(platform::ui::UINT_PTR id) override;
    void OnDestroy() override;

private:
    std::vector<ITrayAvailability*> answers() const;
    // One name per page, as its tab and the tray pickers show it; empty for a page without a tray.
    std::vector<std::wstring> trayNames() const;
    void showPage(int position);
    void postUpdate();
    bool anyPage(bool (ITrayAvailability::*question)()) const;

    ViscometerGroup& m_group;
    std::shared_ptr<ITestActionManager> m_manager;
    CChildFrame* m_frame = nullptr;
    SampleClipboard m_clipboard;
    std::vector<std::unique_ptr<TrayPage>> m_pages;
    std::unique_ptr<DisableTabCtrl> m_tabs;
    std::vector<std::unique_ptr<platform::ui::CButton>> m_buttons;
    platform::ui::CFont m_font;
    std::wstring m_caption;
    platform::ui::CRect m_pageRect;
    platform::ui::CSize m_size;
    int m_active = -1;
    int m_monitorIndex = -1;
};

} // namespace KV_COMMONGUI
