#pragma once

// A frame window: a menu bar (CMenu), accelerators, a title, control bars along its top and bottom
// edges, a status bar, and views in the middle. LoadFrame takes the menu, accelerator table, icon and
// title (the string of the same id) of one resource id. Commands route to the active view first,
// then the frame, then the application; before a menu shows, each item's state is refreshed through
// the same route (CCmdUI), and an item no handler would run is disabled.
// Frames live on the heap: a frame deletes itself after its window is gone (m_bAutoDelete).
// GUI thread.

#include "platform/ui/AcceleratorTable.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWnd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMainWindow;
class QMenu;
class QHBoxLayout;
class QVBoxLayout;

namespace platform::ui {

class CControlBar;
class CStatusBar;
class CView;

class ORVANTA_EXPORT CFrameWnd : public CWnd {
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Creates the window; OnCreate runs before it returns. False when OnCreate answered -1.
    virtual bool LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                           CWnd* parent = nullptr);

    CView* GetActiveView() const { return m_pViewActive; }
    // Makes view the active one (it gets the commands first); notify tells both views.
    void SetActiveView(CView* view, bool notify = true);
    virtual CFrameWnd* GetActiveFrame() { return this; }
    virtual void RecalcLayout(bool notify = true);
    virtual void ActivateFrame(int showCommand = -1);

    void SetTitle(std::wstring_view title) { m_strTitle = title; }
    const std::wstring& GetTitle() const { return m_strTitle; }
    virtual void OnUpdateFrameTitle(bool addToTitle);
    void SetMessageText(std::wstring_view text);
    void SetMessageText(UINT stringId);

    bool SetMenu(CMenu* menu);
    CMenu* GetMenu() const;
    void DrawMenuBar();
    // Refreshes the state of the control bars' buttons (also done after every command).
    void UpdateControlBars();

    void EnableDocking(DWORD) {}
    void DockControlBar(CControlBar* bar, UINT = 0) { addControlBar(bar); }
    void ShowControlBar(CControlBar* bar, bool show, bool delay);
    // Places a bar along the edge its style asks for (CControlBar does it when it is created).
    void addControlBar(CControlBar* bar);
    void removeControlBar(CControlBar* bar);

    // The widget that hosts views (their parent).
    QWidget* viewArea() const { return m_viewArea; }
    QMainWindow* mainWindow() const { return m_main; }

    bool OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) override;
    bool PreTranslateMessage(MSG& msg) override;

    bool m_bAutoDelete = true;
    HMENU m_hMenuDefault = nullptr;

protected:
    // After the window exists: 0 to go on, -1 to fail the creation.
    virtual int OnCreate();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;
    void OnDestroy() override;

    // Builds the frame's inner window (menu bar, bars, view area) into main; the widget that is the
    // frame's window (main itself, or the MDI child that holds it) is attached by the caller.
    void buildFrame(QMainWindow* main, QWidget* center);
    // The widget in the middle of the frame: an area for views, or the MDI client.
    virtual QWidget* createCenter(QWidget* parent);
    // Whether commands nobody in the frame handles go on to the application (not for MDI children).
    virtual bool routesToApplication() const { return true; }
    // The menu the bar shows (an MDI frame shows its active child's menu when it has one).
    virtual HMENU menuToShow() const { return m_hMenu; }
    // Called after a popup of the menu bar was filled, to add items the frame keeps itself.
    virtual void completeMenu(QMenu*, HMENU) {}
    void runCommand(UINT id);
    bool translateAccelerator(const MSG& msg, CCmdTarget& route);
    void showMenu(QMenu* menu, HMENU source);
    void fillMenu(QMenu* menu, HMENU source);

    AcceleratorTable m_accelerators;
    CView* m_pViewActive = nullptr;
    std::wstring m_strTitle;
    DWORD m_frameStyle = 0;

    void renderMenuBar();
    void renderMenuBarLater();
    void loadResources(UINT resourceId);

private:
    HMENU m_hMenu = nullptr;

    QMainWindow* m_main = nullptr;
    QWidget* m_viewArea = nullptr;
    QVBoxLayout* m_topBars = nullptr;
    QVBoxLayout* m_bottomBars = nullptr;
    QHBoxLayout* m_leftBars = nullptr;
    QHBoxLayout* m_rightBars = nullptr;
    std::vector<CControlBar*> m_bars;
    std::vector<QMenu*> m_renderedMenus;
    // The bar waits to be rebuilt while one of its menus is open or being filled.
    bool m_menuBarStale = false;
    bool m_fillingMenu = false;
    // Menus a rebuild replaced while one of their commands ran: deleted once it has returned.
    int m_commandDepth = 0;
    std::vector<QMenu*> m_replacedMenus;
    bool m_barTimerStarted = false;
    std::uint64_t m_barActivity = ~std::uint64_t(0); // the GUI thread's activity at the last refresh
    // Cleared when the object dies: a command handler may destroy a frame that deletes itself, and
    // the bars' refresh timer belongs to the window, which Qt deletes later.
    std::shared_ptr<bool> m_frameAlive = std::make_shared<bool>(true);
};

} // namespace platform::ui
