/*
 * Runs the main frame around a QMdiArea: it tracks the active child, arranges the open windows and
 * lists them in the Window menu. Commands and the choice of menu bar go through MDIGetActive, so
 * the active child comes before the frame itself. The window list, its command handlers and the
 * chooser dialog share one numbering, the creation order of the area's sub-windows. Everything
 * that needs the area asks mdiArea() first, which is null while the frame has no such area.
 */
#include "platform/ui/CMDIFrameWnd.h"

#include "platform/system/Resources.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/MenuModel.h"
#include "platform/ui/ModalHook.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace platform::ui {

namespace {

// Nine entries, so that each has a single digit as its access key. The constructor registers one
// command for each, and kMoreWindows must be the id right after them.
constexpr int kListedWindows = 9;
// The window layer's strings: OK, Cancel, "More Windows...", the list's title and its label.
constexpr unsigned kOkString = 2, kCancelString = 3, kMoreWindowsString = 15, kSelectWindowString = 16,
                   kWindowsLabelString = 17;

QString layerString(unsigned id) {
    return QString::fromStdWString(resources::loadString("platform_ui", id));
}

// A sub-window that no CWnd is attached to still gets a title, the one Qt holds.
std::wstring titleOf(QMdiSubWindow* window) {
    CWnd* child = CWnd::FromWidget(window);
    return child ? child->GetWindowText() : window->windowTitle().toStdWString();
}

bool isWindowCommand(UINT id) {
    return id == ID_WINDOW_CASCADE || id == ID_WINDOW_TILE_HORZ || id == ID_WINDOW_TILE_VERT ||
           id == ID_WINDOW_ARRANGE;
}

// The windows to place: those not minimised, in the order they were opened, shown normal.
QList<QMdiSubWindow*> windowsToPlace(QMdiArea* area) {
    // Hidden windows are left out, such as child frames that are loaded but not yet activated. A
    // maximized window is restored here because the caller sets its geometry next, which is meant
    // for the normal state.
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::CreationOrder)) {
        if (window->isHidden() || window->isMinimized())
            continue;
        if (window->isMaximized())
            window->showNormal();
        windows.push_back(window);
    }
    return windows;
}

} // namespace

CMDIFrameWnd::CMDIFrameWnd() {
    onCommand(ID_WINDOW_CASCADE, [this] { MDICascade(); });
    onCommand(ID_WINDOW_TILE_HORZ, [this] { MDITile(true); });
    onCommand(ID_WINDOW_TILE_VERT, [this] { MDITile(false); });
    onCommand(ID_WINDOW_ARRANGE, [this] { MDIIconArrange(); });
    for (int n = 0; n < kListedWindows; ++n) {
        // The handler looks the window up again when the command runs, so n is a place in the list
        // as it is then. If fewer windows are open by that time, the command does nothing.
        onCommand(AFX_IDM_FIRST_MDICHILD + UINT(n), [this, n] {
            QMdiArea* area = mdiArea();
            const auto windows = area ? area->subWindowList(QMdiArea::CreationOrder) : QList<QMdiSubWindow*>();
            if (n < windows.size())
                MDIActivate(CWnd::FromWidget(windows[n]));
        });
    }
    static_assert(kMoreWindows == AFX_IDM_FIRST_MDICHILD + UINT(kListedWindows));
    onCommand(kMoreWindows, [this] { ChooseWindow(); });
}

void CMDIFrameWnd::ChooseWindow() {
    QMdiArea* area = mdiArea();
    if (!area)
        return;
    // The dialog and the hook can run other code while they wait, and a window may be deleted
    // meanwhile. QPointer turns null then, while the indices of the other entries stay as they
    // were shown.
    QList<QPointer<QMdiSubWindow>> windows;
    std::wstring titles;
    int current = 0;
    for (QMdiSubWindow* window : area->subWindowList(QMdiArea::CreationOrder)) {
        if (window == area->activeSubWindow())
            current = int(windows.size());
        // One line for each window, so a line number in the text is also an index into windows.
        titles += (windows.isEmpty() ? L"" : L"\n") + titleOf(window);
        windows.push_back(window);
    }
    if (windows.isEmpty())
        return;
    // Stays -1 on Cancel, when nothing is to be activated. The range check at the end also covers
    // a line number from the hook that fits no window.
    int chosen = -1;
    if (hasModalHook()) {
        ModalRequest request;
        request.kind = ModalKind::Dialog;
        request.caption = layerString(kSelectWindowString).toStdWString();
        request.text = titles;
        // The flags carry the index both ways: the active window's on the way in, the chosen one's
        // on the way out. They are read back only after IDOK.
        request.flags = UINT(current);
        if (callModalHook(request) == IDOK)
            chosen = int(request.flags);
    } else {
        QDialog dialog(mainWindow());
        dialog.setWindowTitle(layerString(kSelectWindowString));
        dialog.setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(layerString(kWindowsLabelString), &dialog);
        auto* list = new QListWidget(&dialog);
        label->setBuddy(list);
        for (const QPointer<QMdiSubWindow>& window : windows)
            list->addItem(QString::fromStdWString(titleOf(window)));
        list->setCurrentRow(current);
        // Wide enough for the longest title, tall enough for ten lines at least.
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24);
        // Three windows ask for three rows, twenty-five for ten, and the list scrolls for the
        // rest.
        list->setMinimumHeight(list->sizeHintForRow(0) * std::min(int(windows.size()), 10) + 2 * list->frameWidth());
        auto* buttons = new QDialogButtonBox(&dialog);
        buttons->addButton(layerString(kOkString), QDialogButtonBox::AcceptRole)->setDefault(true);
        buttons->addButton(layerString(kCancelString), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        // The first click of the double click has already made the item current, so currentRow()
        // below gives the right window, as it does for OK.
        QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
        layout->addWidget(label);
        layout->addWidget(list);
        layout->addWidget(buttons);
        if (dialog.exec() == QDialog::Accepted)
            chosen = list->currentRow();
    }
    // A window may have closed while the list was open.
    if (chosen >= 0 && chosen < windows.size() && windows[chosen])
        MDIActivate(CWnd::FromWidget(windows[chosen]));
}

// Covers a frame object that goes without OnDestroy. Disconnecting a second time has no effect.
CMDIFrameWnd::~CMDIFrameWnd() {
    QObject::disconnect(m_activation);
}

void CMDIFrameWnd::OnDestroy() {
    QObject::disconnect(m_activation);
    CFrameWnd::OnDestroy();
}

QWidget* CMDIFrameWnd::createCenter(QWidget* parent) {
    auto* area = new QMdiArea(parent);
    // The area is the context object, so the connection ends with it. The stored handle is there
    // to end it sooner, when the frame goes first.
    m_activation = QObject::connect(area, &QMdiArea::subWindowActivated, area, [this] {
        // The bar shows the active child's own menu, when it has one.
        renderMenuBar();
        OnUpdateFrameTitle(true);
    });
    return area;
}

QMdiArea* CMDIFrameWnd::mdiArea() const {
    return qobject_cast<QMdiArea*>(viewArea());
}

// Qt reports no active sub-window while a window outside the area has the focus, such as a dialog.
// The current sub-window stands in then, so that commands and the menu bar stay with the same
// child. The result is null for a sub-window that is not a CMDIChildWnd, yet maximized still tells
// the state of that window.
CMDIChildWnd* CMDIFrameWnd::MDIGetActive(bool* maximized) const {
    QMdiArea* area = mdiArea();
    QMdiSubWindow* active = area ? area->activeSubWindow() : nullptr;
    if (!active && area && !area->subWindowList().isEmpty())
        active = area->currentSubWindow();
    if (maximized)
        *maximized = active && active->isMaximized();
    return dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(active));
}

// Ignores null and a child whose widget is not a sub-window. A hidden one is shown first, which is
// how a freshly loaded child frame becomes visible.
void CMDIFrameWnd::MDIActivate(CWnd* child) {
    auto* sub = child ? qobject_cast<QMdiSubWindow*>(child->widget()) : nullptr;
    if (sub && mdiArea()) {
        if (sub->isHidden())
            sub->show();
        mdiArea()->setActiveSubWindow(sub);
    }
}

void CMDIFrameWnd::MDINext() {
    if (mdiArea())
        mdiArea()->activateNextSubWindow();
}

void CMDIFrameWnd::MDIMaximize(CWnd* child) {
    if (child && child->widget())
        child->widget()->showMaximized();
}

void CMDIFrameWnd::MDIRestore(CWnd* child) {
    if (child && child->widget())
        child->widget()->showNormal();
}

// Places windows in the order they were opened and raises each in turn, so a later one lies over
// the earlier ones; the active one is raised again at the end. In a 1000 by 800 area each is 750
// by 600. With a step of 25 the ninth sits at 200, 200, and the tenth would reach 825 down, so it
// starts again at the corner.
void CMDIFrameWnd::MDICascade() {
    QMdiArea* area = mdiArea();
    if (!area)
        return;
    const QList<QMdiSubWindow*> windows = windowsToPlace(area);
    const QRect inside = area->viewport()->rect();
    const QSize size(std::max(inside.width() * 3 / 4, 1), std::max(inside.height() * 3 / 4, 1));
    const int step = std::max(area->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, area), 8);
    QPoint at(0, 0);
    for (QMdiSubWindow* window : windows) {
        if (at.x() + size.width() > inside.width() || at.y() + size.height() > inside.height())
            at = QPoint(0, 0); // start again at the corner rather than leave the area
        window->setGeometry(QRect(at, size.expandedTo(window->minimumSizeHint())));
        window->raise();
        at += QPoint(step, step);
    }
    if (QMdiSubWindow* active = area->activeSubWindow())
        active->raise();
}

void CMDIFrameWnd::MDITile(bool horizontal) {
    QMdiArea* area = mdiArea();
    if (!area)
        return;
    const QList<QMdiSubWindow*> windows = windowsToPlace(area);
    const int count = int(windows.size());
    if (count == 0)
        return;
    const QRect inside = area->viewport()->rect();
    for (int i = 0; i < count; ++i) {
        // Shares that add up to the whole length, whatever it divides into.
        const int length = horizontal ? inside.height() : inside.width();
        // Multiplying before dividing spreads the remainder: a length of 100 for three windows
        // gives the edges 0, 33, 66 and 100. Adding up 100 / 3 three times would leave a pixel
        // uncovered.
        const int from = length * i / count;
        const int to = length * (i + 1) / count;
        windows[i]->setGeometry(horizontal ? QRect(0, from, inside.width(), to - from)
                                           : QRect(from, 0, to - from, inside.height()));
    }
}

// Adds the window list only to a menu that directly holds one of the window commands; its pop-ups
// are not searched. The entries go into the QMenu alone, so the source menu keeps its items and
// positions.
void CMDIFrameWnd::completeMenu(QMenu* menu, HMENU source) {
    QMdiArea* area = mdiArea();
    if (!area || !CMenu::IsMenu(source) ||
        std::none_of(source->items.begin(), source->items.end(),
                     [](const MenuItem& item) { return !item.popup && isWindowCommand(item.id); }))
        return;
    const auto windows = area->subWindowList(QMdiArea::CreationOrder);
    if (windows.isEmpty())
        return;
    CMDIChildWnd* active = MDIGetActive();
    menu->addSeparator();
    for (int n = 0; n < windows.size() && n < kListedWindows; ++n) {
        CWnd* child = CWnd::FromWidget(windows[n]);
        QAction* action =
            menu->addAction(QStringLiteral("&%1 %2").arg(n + 1).arg(QString::fromStdWString(titleOf(windows[n]))));
        action->setCheckable(true);
        // The null test matters: for a sub-window without a CWnd while no child is active, both
        // pointers are null and would compare equal.
        action->setChecked(child && child == active);
        // The same ids the constructor registered: the third window, n = 2, is shown as "&3 title"
        // and runs AFX_IDM_FIRST_MDICHILD + 2.
        const UINT id = AFX_IDM_FIRST_MDICHILD + UINT(n);
        QObject::connect(action, &QAction::triggered, menu, [this, id] { runCommand(id); });
    }
    if (windows.size() > kListedWindows) {
        QAction* more = menu->addAction(layerString(kMoreWindowsString));
        QObject::connect(more, &QAction::triggered, menu, [this] { runCommand(kMoreWindows); });
    }
}

// Qt lists the stacking order from the bottom up, so it is walked backwards. Sub-windows that are
// not child frames are left out.
std::vector<CMDIChildWnd*> CMDIFrameWnd::MDIGetChildren() const {
    std::vector<CMDIChildWnd*> children;
    if (QMdiArea* area = mdiArea()) {
        const auto windows = area->subWindowList(QMdiArea::StackingOrder);
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromWidget(*it)))
                children.push_back(child);
        }
    }
    return children;
}

// Gives the frame itself when no child is active, so the result is not null.
CFrameWnd* CMDIFrameWnd::GetActiveFrame() {
    CMDIChildWnd* active = MDIGetActive();
    return active ? static_cast<CFrameWnd*>(active) : this;
}

// The frame sees a command or an update query only when the active child returned false for it.
bool CMDIFrameWnd::OnCmdMsg(UINT id, int code, CCmdUI* ui, bool query) {
    if (CMDIChildWnd* active = MDIGetActive(); active && active->OnCmdMsg(id, code, ui, query))
        return true;
    return CFrameWnd::OnCmdMsg(id, code, ui, query);
}

// The child's handle is checked against the live menus, so one that was destroyed meanwhile falls
// back to the frame's own menu.
HMENU CMDIFrameWnd::menuToShow() const {
    CMDIChildWnd* active = MDIGetActive();
    if (active && CMenu::IsMenu(active->m_hMenuShared))
        return active->m_hMenuShared;
    return CFrameWnd::menuToShow();
}

} // namespace platform::ui
