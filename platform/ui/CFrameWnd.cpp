#include "platform/ui/CFrameWnd.h"

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CControlBar.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CView.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/GuiThread.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/MenuModel.h"
#include "platform/ui/ResourceLoader.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui {

namespace {

// The middle of a frame: the view whose id is the first pane fills it.
class ViewArea : public QWidget {
public:
    explicit ViewArea(QWidget* parent) : QWidget(parent) {}
    void placeViews() {
        for (QObject* child : children()) {
            if (!child->isWidgetType())
                continue;
            auto* view = static_cast<QWidget*>(child);
            CWnd* wnd = CWnd::FromWidget(view);
            if (wnd && wnd->GetDlgCtrlID() == AFX_IDW_PANE_FIRST)
                view->setGeometry(rect());
        }
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        placeViews();
    }
};

QString menuText(const std::wstring& text) {
    return QString::fromStdWString(text);
}

} // namespace

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd() {
    *m_frameAlive = false;
    if (CMenu::IsMenu(m_hMenuDefault)) {
        CMenu menu;
        menu.Attach(m_hMenuDefault);
    }
}

QWidget* CFrameWnd::createCenter(QWidget* parent) {
    return new ViewArea(parent);
}

void CFrameWnd::buildFrame(QMainWindow* main, QWidget* center) {
    m_main = main;
    m_viewArea = center;
    auto* central = new QWidget(main);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBars = new QVBoxLayout();
    m_bottomBars = new QVBoxLayout();
    // Bars docked at the left or right edge stand beside the views, between the top and bottom bars.
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_leftBars = new QHBoxLayout();
    m_rightBars = new QHBoxLayout();
    row->addLayout(m_leftBars);
    row->addWidget(center, 1);
    row->addLayout(m_rightBars);
    column->addLayout(m_topBars);
    column->addLayout(row, 1);
    column->addLayout(m_bottomBars);
    main->setCentralWidget(central);
}

void CFrameWnd::loadResources(UINT resourceId) {
    std::wstring title = loadResourceString(resourceId);
    if (auto cut = title.find(L'\n'); cut != std::wstring::npos)
        title.resize(cut); // the frame's part of a document string
    if (!title.empty())
        m_strTitle = title;
    const QPixmap icon = loadImageResource("icons", resourceId);
    if (!icon.isNull() && m_main)
        widget()->setWindowIcon(QIcon(icon));
    m_accelerators = AcceleratorTable::load(resourceId);
}

bool CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd*) {
    if (widget())
        return false;
    m_frameStyle = style;
    auto* main = new QMainWindow();
    buildFrame(main, createCenter(main));
    Attach(main);
    loadResources(resourceId);
    CMenu menu;
    if (menu.LoadMenu(resourceId)) {
        m_hMenuDefault = menu.Detach();
        m_hMenu = m_hMenuDefault;
    }
    if (OnCreate() == -1) {
        DestroyWindow(); // as in Windows, a frame whose creation failed deletes itself
        return false;
    }
    renderMenuBar();
    OnUpdateFrameTitle(true);
    return true;
}

int CFrameWnd::OnCreate() {
    return 0;
}

void CFrameWnd::SetActiveView(CView* view, bool notify) {
    CView* previous = m_pViewActive;
    m_pViewActive = view;
    if (!notify || previous == view)
        return;
    if (previous)
        previous->OnActivateView(false, view, previous);
    if (view)
        view->OnActivateView(true, view, previous);
}

void CFrameWnd::RecalcLayout(bool) {
    // A bar shown or hidden just now gives or takes its room at once, before the views are placed.
    if (m_main && m_main->centralWidget() && m_main->centralWidget()->layout())
        m_main->centralWidget()->layout()->activate();
    if (auto* area = dynamic_cast<ViewArea*>(m_viewArea))
        area->placeViews();
}

void CFrameWnd::ActivateFrame(int showCommand) {
    ShowWindow(showCommand < 0 ? SW_SHOW : showCommand);
    BringWindowToTop();
}

void CFrameWnd::OnUpdateFrameTitle(bool) {
    SetWindowText(m_strTitle);
}

void CFrameWnd::SetMessageText(std::wstring_view text) {
    for (CControlBar* bar : m_bars) {
        if (auto* status = dynamic_cast<CStatusBar*>(bar); status && status->GetCount() > 0) {
            status->SetPaneText(0, text);
            return;
        }
    }
}

void CFrameWnd::SetMessageText(UINT stringId) {
    SetMessageText(loadResourceString(stringId));
}

bool CFrameWnd::SetMenu(CMenu* menu) {
    m_hMenu = menu ? menu->GetSafeHmenu() : nullptr;
    renderMenuBar();
    return true;
}

CMenu* CFrameWnd::GetMenu() const {
    return CMenu::FromHandle(m_hMenu);
}

void CFrameWnd::DrawMenuBar() {
    renderMenuBar();
}

void CFrameWnd::runCommand(UINT id) {
    const auto alive = m_frameAlive; // the command may close the frame
    ++m_commandDepth;
    try {
        SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0);
    } catch (...) {
        GuiThread::reportException(std::current_exception(), MSG{GetSafeHwnd(), WM_COMMAND, id, 0});
    }
    if (!*alive)
        return;
    if (--m_commandDepth == 0) {
        // Posted from here, the deletion waits until the menu's own key or click handler, which
        // triggered this command, has returned to the event loop.
        for (QMenu* menu : m_replacedMenus)
            menu->deleteLater();
        m_replacedMenus.clear();
    }
}

void CFrameWnd::renderMenuBar() {
    if (!m_main)
        return;
    // A menu the user has open stays open until it closes, as one being tracked does in Windows.
    // Deleting it under the bar loses the key or click meant for it, and the bar, never told that
    // its menu closed, goes on as if one were open: the next hover opens a menu and the click on
    // it closes it again.
    if (m_fillingMenu ||
        std::any_of(m_renderedMenus.begin(), m_renderedMenus.end(), [](QMenu* menu) { return menu->isVisible(); })) {
        m_menuBarStale = true;
        return;
    }
    m_menuBarStale = false;
    QMenuBar* bar = m_main->menuBar();
    bar->clear();
    // A command chosen in a menu runs inside that menu's event handler, which goes on with the menu
    // when the command returns: a dialog's own event loop would delete a menu replaced meanwhile
    // under it.
    for (QMenu* menu : m_renderedMenus) {
        if (m_commandDepth > 0)
            m_replacedMenus.push_back(menu);
        else
            menu->deleteLater();
    }
    m_renderedMenus.clear();
    const HMENU source = menuToShow();
    if (!CMenu::IsMenu(source))
        return;
    for (const MenuItem& item : source->items) {
        if (item.separator) {
            bar->addSeparator();
        } else if (item.popup) {
            QMenu* menu = bar->addMenu(menuText(item.text));
            m_renderedMenus.push_back(menu);
            menu->setEnabled(!(item.state & (MF_GRAYED | MF_DISABLED)));
            const HMENU popup = item.popup;
            QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu, popup] { showMenu(menu, popup); });
            // Later: the bar learns that its menu closed only after this signal.
            QObject::connect(menu, &QMenu::aboutToHide, m_main, [this, alive = m_frameAlive] {
                if (*alive && m_menuBarStale)
                    renderMenuBarLater();
            });
        } else {
            const UINT id = item.id;
            QAction* action = bar->addAction(menuText(item.text));
            QObject::connect(action, &QAction::triggered, bar, [this, id] { runCommand(id); });
        }
    }
}

void CFrameWnd::showMenu(QMenu* menu, HMENU source) {
    // An update handler that changes the bar while the menu is filled must not delete it.
    m_fillingMenu = true;
    fillMenu(menu, source);
    m_fillingMenu = false;
    // A menu left empty does not show, and no close would rebuild the bar.
    if (m_menuBarStale)
        renderMenuBarLater();
}

void CFrameWnd::renderMenuBarLater() {
    QTimer::singleShot(0, m_main, [this, alive = m_frameAlive] {
        if (*alive && m_menuBarStale)
            renderMenuBar();
    });
}

void CFrameWnd::fillMenu(QMenu* menu, HMENU source) {
    // Rebuilt each time it opens, with every command's state asked of the command route.
    menu->clear();
    for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        delete old;
    if (!CMenu::IsMenu(source))
        return;
    for (const MenuItem& item : source->items) {
        if (item.separator) {
            menu->addSeparator();
        } else if (item.popup) {
            QMenu* sub = menu->addMenu(menuText(item.text));
            sub->setEnabled(!(item.state & (MF_GRAYED | MF_DISABLED)));
            const HMENU popup = item.popup;
            QObject::connect(sub, &QMenu::aboutToShow, sub, [this, sub, popup] { fillMenu(sub, popup); });
        } else {
            CCmdUI ui(item.id);
            ui.SetCheck((item.state & MF_CHECKED) ? 1 : 0);
            try {
                ui.DoUpdate(*this, true);
            } catch (...) {
                GuiThread::reportException(std::current_exception(),
                                           MSG{GetSafeHwnd(), WM_COMMAND, item.id, 0});
            }
            QAction* action = menu->addAction(menuText(ui.text() ? *ui.text() : item.text));
            action->setEnabled(ui.enableChanged() ? ui.enabled() : !(item.state & (MF_GRAYED | MF_DISABLED)));
            if (ui.checked()) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            const UINT id = item.id;
            QObject::connect(action, &QAction::triggered, menu, [this, id] { runCommand(id); });
        }
    }
    completeMenu(menu, source);
}

void CFrameWnd::UpdateControlBars() {
    for (CControlBar* bar : m_bars) {
        try {
            bar->UpdateCmdUI();
        } catch (...) {
            GuiThread::reportException(std::current_exception(), MSG{GetSafeHwnd(), WM_COMMAND});
        }
    }
}

void CFrameWnd::addControlBar(CControlBar* bar) {
    if (!bar || !bar->widget() || std::find(m_bars.begin(), m_bars.end(), bar) != m_bars.end())
        return;
    m_bars.push_back(bar);
    if (auto* status = qobject_cast<QStatusBar*>(bar->widget());
        status && bar->GetDlgCtrlID() == AFX_IDW_STATUS_BAR) {
        const bool hidden = status->isHidden();
        m_main->setStatusBar(status);
        status->setHidden(hidden);
    } else if (bar->GetBarStyle() & CBRS_ALIGN_TOP) {
        m_topBars->addWidget(bar->widget());
    } else if (bar->GetBarStyle() & CBRS_ALIGN_LEFT) {
        m_leftBars->addWidget(bar->widget(), 0, Qt::AlignTop);
    } else if (bar->GetBarStyle() & CBRS_ALIGN_RIGHT) {
        m_rightBars->addWidget(bar->widget(), 0, Qt::AlignTop);
    } else {
        m_bottomBars->addWidget(bar->widget());
    }
    if (!m_barTimerStarted) {
        // Buttons of bars follow their commands' state, refreshed while the program idles: after
        // whatever came to the GUI thread, not while nothing does.
        m_barTimerStarted = true;
        QTimer* timer = GuiThread::makeIdleTimer(m_main);
        // The window may outlive this object until Qt deletes it: the timer must not reach a frame
        // that is gone.
        QObject::connect(timer, &QTimer::timeout, m_main, [this, timer, alive = m_frameAlive] {
            if (!*alive)
                return;
            GuiThread& thread = GuiThread::instance();
            if (thread.activity() == m_barActivity) {
                thread.rest(timer);
                return;
            }
            UpdateControlBars();
            m_barActivity = thread.activity();
        });
        timer->start(500);
    }
}

void CFrameWnd::removeControlBar(CControlBar* bar) {
    m_bars.erase(std::remove(m_bars.begin(), m_bars.end(), bar), m_bars.end());
}

void CFrameWnd::ShowControlBar(CControlBar* bar, bool show, bool) {
    if (bar)
        bar->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

bool CFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) {
    if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, ui, query))
        return true;
    if (CWnd::OnCmdMsg(id, code, ui, query))
        return true;
    if (routesToApplication()) {
        if (CWinApp* app = AfxGetApp())
            return app->OnCmdMsg(id, code, ui, query);
    }
    return false;
}

bool CFrameWnd::translateAccelerator(const MSG& msg, CCmdTarget& route) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN)
        return false;
    const int key = qtKeyFromVirtualKey(UINT(msg.wParam));
    if (key == Qt::Key_unknown)
        return false;
    Qt::KeyboardModifiers modifiers;
    if (GetKeyState(int(VK_CONTROL)) < 0)
        modifiers |= Qt::ControlModifier;
    if (GetKeyState(int(VK_SHIFT)) < 0)
        modifiers |= Qt::ShiftModifier;
    if (GetKeyState(int(VK_MENU)) < 0)
        modifiers |= Qt::AltModifier;
    const QKeyCombination pressed(modifiers, Qt::Key(key));
    for (const Accelerator& accelerator : m_accelerators.entries) {
        if (accelerator.keys[0] != pressed)
            continue;
        CCmdUI ui(accelerator.command);
        ui.DoUpdate(route, true);
        if (ui.enabled())
            SendMessage(WM_COMMAND, MAKEWPARAM(accelerator.command, 1), 0);
        return true;
    }
    return false;
}

bool CFrameWnd::PreTranslateMessage(MSG& msg) {
    return translateAccelerator(msg, *this);
}

LRESULT CFrameWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const std::shared_ptr<bool> alive = m_frameAlive;
    const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
    if (!*alive)
        return result;
    if (message == WM_COMMAND && !m_bars.empty())
        UpdateControlBars();
    return result;
}

void CFrameWnd::OnDestroy() {
    for (CControlBar* bar : m_bars)
        bar->m_frame = nullptr;
    m_bars.clear();
    m_pViewActive = nullptr;
}

void CFrameWnd::PostNcDestroy() {
    m_main = nullptr;
    m_viewArea = nullptr;
    m_renderedMenus.clear();
    if (CWinApp* app = AfxGetApp(); app && app->m_pMainWnd == this) {
        // The main window's end is the program's.
        app->m_pMainWnd = nullptr;
        messages::postQuitMessage(0);
    }
    if (m_bAutoDelete)
        delete this;
}

} // namespace platform::ui
