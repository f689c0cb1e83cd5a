#pragma once

// Every MDI child window of the suite: the instrument groups' windows, the modules' configuration and
// service windows, the analysis plug-ins' windows. A frame knows whether it shows an instrument group
// (group index 0 or more), so that closing it goes through the instrument manager, and it asks its
// active view before it closes: the view answers kCloseRequestMessage with non-zero to stay open.
// The creator loads the window (LoadFrame); with auto delete the frame deletes itself once its
// window is gone. GUI thread.

#include "platform/system/Export.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CStatusBar.h"

#include <memory>

namespace platform::ui {
class CView;
}

class ORVANTA_EXPORT CChildFrame : public platform::ui::CMDIChildWnd {
public:
    // Sent to a frame, which passes it on to its active view: non-zero keeps the window open. Both
    // parameters go on unchanged.
    static constexpr platform::ui::UINT kCloseRequestMessage = 38144;
    // Its word parameter when the whole program closes: the program asks about the running trays
    // and aborts them itself, so a tray view neither asks nor aborts.
    static constexpr platform::ui::WPARAM kProgramCloses = 1;
    // Sent to a view that has become its frame's active view (both parameters 0).
    static constexpr platform::ui::UINT kViewActivatedMessage = 38147;

    // groupIndex -1 for a window that shows no instrument group; userValue is kept for the creator.
    CChildFrame(int groupIndex, int userValue, bool autoDelete);
    ~CChildFrame() override;

    // Makes the view the frame's active view, telling both views, then sends it kViewActivatedMessage.
    void setActiveView(platform::ui::CView* view);
    platform::ui::CView* getActiveView() const { return m_activeView; }
    // Asks the active view; false when it refused. Otherwise the window is destroyed (and with auto
    // delete this object with it) and the result is true.
    bool requestClose();

    int getGroupIndex() const { return m_groupIndex; }
    int getUserValue() const { return m_userValue; }
    platform::ui::CStatusBar* getStatusBar() { return &m_statusBar; }
    platform::ui::HMENU getSharedMenu() const { return m_hMenuShared; }
    void setSharedMenu(platform::ui::HMENU menu) { m_hMenuShared = menu; }

    // The docked tray status bar of a group window (a TrayStatusBar), which the frame deletes when it
    // goes; null for other windows.
    platform::ui::CControlBar* getTrayStatusBar() const { return m_trayStatusBar; }
    void setTrayStatusBar(platform::ui::CControlBar* bar);

    // Expires when this object is destroyed: holders of a frame pointer check it before using it,
    // since a frame with auto delete may go at any time its window is closed.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    void OnUpdateFrameTitle(bool addToTitle) override;
    platform::ui::LRESULT WindowProc(platform::ui::UINT message, platform::ui::WPARAM wParam,
                                     platform::ui::LPARAM lParam) override;

protected:
    int OnCreate() override;
    void OnClose() override;
    void OnSetFocus(platform::ui::CWnd* previous) override;
    void OnDestroy() override;
    void PostNcDestroy() override;

    platform::ui::CView* m_activeView = nullptr;

private:
    platform::ui::CStatusBar m_statusBar;
    platform::ui::CControlBar* m_trayStatusBar = nullptr;
    int m_groupIndex;
    int m_userValue;
    std::shared_ptr<const void> m_lifetime;
    // Messages being handled, and whether the frame is to go when the outermost of them is done.
    int m_handling = 0;
    bool m_deleteWhenHandled = false;
};
