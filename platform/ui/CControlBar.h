#pragma once

// A bar docked along the top or bottom edge of a frame (CBRS_TOP, CBRS_BOTTOM). The commands of its
// buttons go to the bar's own handlers first, then to the frame; their enabled state is refreshed
// through the same route (a button no handler would run is disabled).

#include "platform/ui/CWnd.h"

namespace platform::ui {

class CFrameWnd;

class ORVANTA_EXPORT CControlBar : public CWnd {
public:
    ~CControlBar() override;

    CFrameWnd* GetDockingFrame() const { return m_frame; }
    DWORD GetBarStyle() const { return m_barStyle; }
    void SetBarStyle(DWORD style) { m_barStyle = style; }
    void EnableDocking(DWORD) {}
    virtual void UpdateCmdUI();

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) override;

protected:
    // Attaches widget as the bar and docks it in frame.
    bool createBar(QWidget* widget, CFrameWnd* frame, DWORD style, int id);
    bool OnCommand(WPARAM wParam, LPARAM lParam) override;

    CFrameWnd* m_frame = nullptr;
    DWORD m_barStyle = 0;

private:
    friend class CFrameWnd;
};

} // namespace platform::ui
