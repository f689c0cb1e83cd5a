#pragma once

// The tray manager of a TLX-41 group: a tab per tray place of the group (eight: four instruments of
// two trays), each holding that tray's sample grid, and the Run, Pause, Resume, Abort, Wash Tubes,
// Save IDs and Restore IDs buttons for the whole group, which follow the group's answers on a
// 500 ms timer. A tab without an instrument reads "N/A" and cannot be selected. The sheet is 440
// pixels wide, or wider, as far as its view allows, where a grid's texts want more. GUI thread.

#include "legacygui/views/CSampleList.h"

#include "appcore/instruments/ViscometerArrayMonitor.h"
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
}

namespace LX_41 {

// One tray's page: the grid, made when the page window is.
class ORVANTA_EXPORT CTrayPage : public platform::ui::CWnd {
public:
    explicit CTrayPage(std::unique_ptr<CSampleList> list);
    bool Create(platform::ui::CWnd* sheet, const platform::ui::CRect& rectangle, platform::ui::CStatusBar* bar);
    CSampleList& list() { return *m_list; }

protected:
    void OnSize(platform::ui::UINT type, int cx, int cy) override;

private:
    std::unique_ptr<CSampleList> m_list;
};

class ORVANTA_EXPORT CTraySheet : public platform::ui::CWnd, public ViscometerArrayMonitor {
public:
    static constexpr int kAbort = 8003, kRun = 8004, kPause = 8005, kResume = 8006, kWash = 8007, kSaveIds = 8008,
                         kRestoreIds = 8009, kTabs = 8010;
    static constexpr platform::ui::UINT_PTR kTimerId = 21;

    explicit CTraySheet(ViscometerGroup& group);
    ~CTraySheet() override;

    bool CreateSheet(platform::ui::CWnd* view, CChildFrame* frame);
    platform::ui::CSize size() const { return m_size; }
    // Places the sheet in its view of that client size: at the top left, or centred in a larger
    // view; as wide as its grids want (at least the sheet's own width, at most the view's).
    void Place(int cx, int cy);
    int pageCount() const { return int(m_pages.size()); }
    CTrayPage* page(int tray) const;
    int activePage() const { return m_active; }
    KV_COMMONGUI::DisableTabCtrl& tabs() { return *m_tabs; }
    void SelectPage(int tray);

    void RefreshTabs();
    // Enables the buttons by the group's answers: Run, Wash Tubes, Save IDs and Restore IDs while
    // trays can run, the others while they can pause, resume or abort.
    virtual void UpdateButtons();
    // The frame's close question: non-zero keeps it open. reason: the close request's word parameter.
    platform::ui::LRESULT CloseQuery(platform::ui::WPARAM reason);

    void onError(ExceptionInfo*) override {}
    void onArrayChanged(ViscometerGroupArray*) override { RefreshTabs(); }
    bool PreTranslateMessage(platform::ui::MSG& msg) override;

protected:
    void OnTimer(platform::ui::UINT_PTR id) override;
    // Whether the sheet's frame holds a view besides the tray view (the machine status window).
    bool FrameHasOtherViews();
    void OnDestroy() override;
    // The grid of a tray page; a module derives its own for its sample kinds.
    virtual std::unique_ptr<CSampleList> MakeList(int tray);
    ViscometerGroup& group() { return m_group; }
    SampleClipboard& clipboard() { return m_clipboard; }
    void EnableButton(int id, bool on);

private:
    std::wstring TabTitle(int tray);
    // The tabs, pages and buttons across that width.
    void Layout(int width);

    ViscometerGroup& m_group;
    CChildFrame* m_frame = nullptr;
    SampleClipboard m_clipboard;
    std::vector<std::unique_ptr<CTrayPage>> m_pages;
    std::unique_ptr<KV_COMMONGUI::DisableTabCtrl> m_tabs;
    std::vector<std::unique_ptr<platform::ui::CButton>> m_buttons;
    platform::ui::CFont m_font;
    platform::ui::CSize m_size;
    platform::ui::CSize m_viewSize; // the view's client size at the last Place
    int m_active = -1;
    int m_monitorIndex = -1;
};

} // namespace LX_41
