/*
 * Drives the frame classes through real Qt widgets: frames are loaded from resources, then fed
 * menu signals, keys, mouse clicks and commands, and the tests read handler counters, widget
 * geometry and pointers. Apart from two tests that make their own frame, each runs in a fixture
 * that loads a main frame before the body and destroys it after; a derived fixture adds child
 * windows and their geometry. Frames are allocated with new and never deleted here, since
 * destroying the window ends them, while views and bars live on the test's stack. Qt only posts
 * the deletion of many objects, so tests flush DeferredDelete events by hand before checking what
 * is gone.
 */
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/GuiThread.h"

#include "platform/ui/CCmdUI.h"
#include "platform/ui/CComboBox.h"
#include "platform/ui/CDialogBar.h"
#include "platform/ui/CFormView.h"
#include "platform/ui/CListCtrl.h"
#include "platform/ui/CMDIChildWnd.h"
#include "platform/ui/CMDIFrameWnd.h"
#include "platform/ui/CStatusBar.h"
#include "platform/ui/CView.h"
#include "platform/ui/ModalHook.h"
#include "platform/ui/tests/ChildProcess.h"
#include "platform/system/Resources.h"

#include <QAction>
#include <QDialog>
#include <QListWidget>
#include <QCoreApplication>
#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <QTimer>

#include <QThread>

#include <QPointer>
#include <functional>

#include <string>
#include <vector>

namespace platform::ui {
namespace {

// The ids tie the menu items to the handlers registered below: a test triggers an item by its text
// and then reads the matching counter.
constexpr UINT kLogIn = 32788;
constexpr UINT kUpdateUsers = 32790;
// MainFrame registers no handler for this one; it also serves as the item of the menus that tests
// add while running.
constexpr UINT kLogOut = 32789;

// The handlers only count, so a test can tell from the numbers whether and how often a command
// arrived.
class MainFrame : public CMDIFrameWnd {
public:
    MainFrame() {
        onCommand(kLogIn, [this] {
            ++logIns;
            // Calling an empty std::function throws, and the hook is empty except in the test that
            // sets it.
            if (duringLogIn)
                duringLogIn();
        });
        onCommand(kUpdateUsers, [this] { ++updates; });
        // The comparison is strict: the starting level 10 leaves the item disabled, 50 enables it.
        // A changed level shows in the menu only after the next refresh.
        onUpdateCommand(kUpdateUsers, [this](CCmdUI& ui) { ui.Enable(level > 10); });
    }
    int level = 10;
    int logIns = 0;
    int updates = 0;
    std::function<void()> duringLogIn; // what the command's dialog would do in its own event loop
};

// MainFrame has no handler for ID_FILE_PRINT, so an enabled Print item or a counted print shows
// that the command was routed to the view.
class PrintingView : public CView {
public:
    PrintingView() {
        onCommand(ID_FILE_PRINT, [this] { ++prints; });
    }
    int prints = 0;
};

// Compares the whole title, ampersand included, and skips bar entries without a menu. The bar is
// read anew on each call, so after a rebuild call this again rather than keep the old pointer.
// Returns null when nothing matches.
QMenu* popupNamed(QMainWindow* window, const QString& title) {
    for (QAction* action : window->menuBar()->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// The text must match exactly, with the mnemonic's ampersand and any shortcut after the tab, as in
// "&Print...\tCtrl+P". Null means no such item, which some tests expect.
QAction* itemNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

class CFrameWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new MainFrame(); // frames delete themselves
        // A fatal failure here makes gtest skip the test body, yet TearDown still runs, so frame
        // must already be set by then.
        ASSERT_TRUE(frame->LoadFrame(128));
    }
    void TearDown() override {
        frame->DestroyWindow();
        // No event loop runs between tests, so deletions posted by DestroyWindow are carried out
        // here instead of lingering into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MainFrame* frame = nullptr;
};

TEST_F(CFrameWndTest, FrameTakesItsTitleAndMenuFromItsResourceId) {
    EXPECT_EQ(frame->GetTitle(), L"Test Frame");
    EXPECT_EQ(frame->GetWindowText(), L"Test Frame");
    CMenu* menu = frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->GetMenuItemCount(), 2);
    std::wstring text;
    menu->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text, L"&Main");
    // Positions count from zero, so 4 is the fifth entry of the first popup.
    EXPECT_EQ(menu->GetSubMenu(0)->GetMenuItemID(4), ID_FILE_PRINT);
    EXPECT_NE(popupNamed(frame->mainWindow(), "&Window"), nullptr);
}

TEST_F(CFrameWndTest, MenuStateIsRefreshedBeforeItShowsAndItemsRouteToHandlers) {
    QMenu* main = popupNamed(frame->mainWindow(), "&Main");
    ASSERT_NE(main, nullptr);
    // Emitting the signal runs the refresh without putting a popup on the screen, which would need
    // closing again.
    emit main->aboutToShow();
    ASSERT_NE(itemNamed(main, "&Log In..."), nullptr);
    EXPECT_TRUE(itemNamed(main, "&Log In...")->isEnabled());
    EXPECT_FALSE(itemNamed(main, "Update &User Information...")->isEnabled()); // its update handler
    EXPECT_FALSE(itemNamed(main, "Log &Out")->isEnabled());                    // nobody handles it

    frame->level = 50;
    // The items keep their last enabled state until the menu is about to show again, so the new
    // level needs a second signal.
    emit main->aboutToShow();
    EXPECT_TRUE(itemNamed(main, "Update &User Information...")->isEnabled());
    itemNamed(main, "&Log In...")->trigger();
    // Qt ignores trigger() on an action that was explicitly disabled, so the count of 1 below also
    // confirms that the refresh enabled it.
    itemNamed(main, "Update &User Information...")->trigger();
    EXPECT_EQ(frame->logIns, 1);
    EXPECT_EQ(frame->updates, 1);
}

// The bar is rebuilt whenever instrument groups arrive or an analysis is added, which may be just
// as the user clicks a menu's title: before the click's release, or while the menu is open.
TEST_F(CFrameWndTest, AMenuOpenWhileTheBarIsRebuiltStaysOpenAndTheBarOpensMenusOnClicksAfter) {
    frame->ShowWindow(SW_SHOW);
    QMainWindow* main = frame->mainWindow();
    main->resize(600, 400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    // Mouse events are sent to the native window, so Qt itself finds the widget under the pointer
    // as it does for a real click. The handle is there once the window has been shown.
    QWindow* window = main->windowHandle();
    // Finds the bar and the title's place at every call, because a rebuild may move them. The
    // point is in the main window's coordinates, as the events sent to its QWindow need. An
    // unknown title records a failure and yields (0, 0).
    auto titleOf = [&](const QString& title) {
        QMenuBar* bar = main->menuBar();
        for (QAction* action : bar->actions()) {
            if (action->text() == title)
                return bar->mapTo(main, bar->actionGeometry(action).center());
        }
        ADD_FAILURE() << "no menu " << title.toStdString();
        return QPoint();
    };
    // The title of the popup now open, or an empty string when there is none.
    auto open = []() -> QString {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu ? menu->title() : QString();
    };
    // A new menu in the bar, as the instruments' Configure menu comes when a group is found.
    auto addMenu = [&](const wchar_t* title) {
        CMenu popup;
        popup.CreatePopupMenu();
        popup.AppendMenu(MF_STRING, kLogOut, L"Log &Out");
        // Detach gives the popup up to the bar's menu, so it does not end with the local CMenu.
        frame->GetMenu()->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), title);
        frame->DrawMenuBar();
        // What the program's event loop deletes later, gone at once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    // Both passes use the same frame, so the second starts with the first one's added menu already
    // in the bar; hence a different title for each.
    for (const bool beforeRelease : {true, false}) {
        SCOPED_TRACE(beforeRelease ? "rebuilt before the release" : "rebuilt while open");
        const QString added = beforeRelease ? "&Configure" : "&Service";
        // Press and release are sent separately so that the rebuild can fall between them in the
        // first pass and after both in the second.
        QTest::mousePress(window, Qt::LeftButton, {}, titleOf("&Main"));
        if (beforeRelease)
            addMenu(L"&Configure");
        QTest::mouseRelease(window, Qt::LeftButton, {}, titleOf("&Main"));
        if (!beforeRelease)
            addMenu(L"&Service");
        QCoreApplication::processEvents();
        EXPECT_EQ(open(), "&Main");
        EXPECT_EQ(popupNamed(main, added), nullptr) << "the bar waits until the menu closes";

        // The menu's item is chosen by its key; then the bar shows the new menu.
        const int logIns = frame->logIns;
        // L is the mnemonic of "&Log In...". Choosing the item also closes the menu, which is what
        // the waiting rebuild needs.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_L);
        // Counted from the value before the key, since the frame's counter carries over from the
        // first pass.
        EXPECT_EQ(frame->logIns, logIns + 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(open(), "");
        EXPECT_NE(popupNamed(main, added), nullptr);

        // The bar knows no menu is open: passing over a title opens nothing, a click opens it.
        QTest::mouseMove(window, QPoint(300, 200));
        // The pointer first rests away from the bar and then enters the title. A bar that still
        // believed a menu was open would open this one on hovering alone.
        QTest::mouseMove(window, titleOf("&Main"));
        EXPECT_EQ(open(), "");
        QTest::mouseClick(window, Qt::LeftButton, {}, titleOf("&Main"));
        EXPECT_EQ(open(), "&Main");
        // Closes the popup so that the next pass begins with none open.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(open(), "");
    }
}

TEST_F(CFrameWndTest, AMenuWhoseCommandRebuildsTheBarLivesUntilItsHandlerHasReturned) {
    frame->ShowWindow(SW_SHOW);
    QMainWindow* main = frame->mainWindow();
    main->resize(600, 400);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main));
    QWindow* window = main->windowHandle();
    QMenuBar* bar = main->menuBar();
    QPoint mainTitle;
    for (QAction* action : bar->actions())
        if (action->text() == "&Main")
            mainTitle = bar->mapTo(main, bar->actionGeometry(action).center());
    QTest::mouseClick(window, Qt::LeftButton, {}, mainTitle);
    // QPointer turns null by itself when the menu is deleted, so its life can be checked without
    // touching a dead object.
    QPointer<QMenu> chosenFrom = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(chosenFrom);

    // The command opens a dialog; while its loop runs, a group arrives and the bar is rebuilt, and
    // that loop deletes what was given up meanwhile.
    bool aliveInTheCommand = false;
    // Runs inside the key click below, while the menu's own key handler is still on the stack. It
    // captures locals by reference and must be removed before they go out of scope.
    frame->duringLogIn = [&] {
        CMenu popup;
        popup.CreatePopupMenu();
        popup.AppendMenu(MF_STRING, kLogOut, L"Log &Out");
        frame->GetMenu()->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup.Detach()), L"&Configure");
        frame->DrawMenuBar();
        // Carries out pending deletions in the middle of the command, the moment at which a menu
        // given up too early would disappear.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        aliveInTheCommand = !chosenFrom.isNull();
    };
    QTest::keyClick(chosenFrom.data(), Qt::Key_L); // the menu's key handler runs the command
    // The frame outlives this body until TearDown, so the hook with its references to locals is
    // dropped as soon as the command is done.
    frame->duringLogIn = nullptr;
    EXPECT_EQ(frame->logIns, 1);
    EXPECT_TRUE(aliveInTheCommand) << "the menu whose handler runs the command was deleted under it";
    EXPECT_NE(popupNamed(main, "&Configure"), nullptr);
    // The same flush as in the command, now with the handler returned: this time the old menu has
    // to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chosenFrom.isNull()) << "the replaced menu goes once its handler has returned";
}

TEST_F(CFrameWndTest, CommandsReachTheActiveChildsViewFirstAlsoByAccelerator) {
    auto* child = new CMDIChildWnd();
    ASSERT_TRUE(child->LoadFrame(9999, WS_OVERLAPPEDWINDOW, frame));
    // The view lives on the stack and the child frame on the heap; the child is destroyed further
    // down, before the view goes out of scope.
    PrintingView view;
    ASSERT_TRUE(view.Create(child));
    child->SetActiveView(&view);
    child->ActivateFrame();
    frame->ShowWindow(SW_SHOW);
    frame->MDIActivate(child);
    ASSERT_EQ(frame->MDIGetActive(), child);

    QMenu* main = popupNamed(frame->mainWindow(), "&Main");
    emit main->aboutToShow();
    // The main frame registers no print handler, so the item can only be enabled through the
    // active child's view.
    EXPECT_TRUE(itemNamed(main, "&Print...\tCtrl+P")->isEnabled());

    // The first print comes by the keyboard shortcut with the key sent to the view's widget, the
    // second by calling the frame directly; the counter goes from 1 to 2.
    QTest::keyClick(view.widget(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(view.prints, 1);
    EXPECT_TRUE(frame->ExecuteCommand(ID_FILE_PRINT));
    EXPECT_EQ(view.prints, 2);

    ASSERT_EQ(frame->MDIGetChildren().size(), 1u);
    child->DestroyWindow(); // deletes the child frame
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame->MDIGetChildren().empty());
    // With the child and its view gone nothing handles the command, and ExecuteCommand reports
    // that by returning false.
    EXPECT_FALSE(frame->ExecuteCommand(ID_FILE_PRINT));
}

class MdiWindowsTest : public CFrameWndTest {
protected:
    // The child opened last is left active, and tests rely on that order. The load is checked with
    // EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
    CMDIChildWnd* open(const std::wstring& title) {
        auto* child = new CMDIChildWnd();
        EXPECT_TRUE(child->LoadFrame(9999, WS_OVERLAPPEDWINDOW, frame));
        child->SetWindowText(title);
        child->ActivateFrame();
        frame->MDIActivate(child);
        return child;
    }
    void SetUp() override {
        CFrameWndTest::SetUp();
        frame->ShowWindow(SW_SHOW);
        // The size is fixed and the events are processed before any child opens, so the area that
        // the tests measure against has settled.
        frame->mainWindow()->resize(800, 600);
        QCoreApplication::processEvents();
    }
    // The viewport's rectangle begins at (0, 0), and tests compare it directly with the geometry
    // that placed() returns.
    QRect area() const { return frame->mdiArea()->viewport()->rect(); }
    static QRect placed(CMDIChildWnd* child) { return child->widget()->geometry(); }
};

TEST_F(MdiWindowsTest, TilingSharesTheAreaByRowsOrColumnsAndOneWindowFillsIt) {
    CMDIChildWnd* first = open(L"First");
    // A single window has to fill the area whichever way it is tiled, so both commands must give
    // the same rectangle.
    for (UINT command : {ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT}) {
        SCOPED_TRACE(command);
        ASSERT_TRUE(frame->ExecuteCommand(command));
        EXPECT_EQ(placed(first), area());
    }
    CMDIChildWnd* second = open(L"Second");
    ASSERT_TRUE(frame->ExecuteCommand(ID_WINDOW_TILE_HORZ));
    EXPECT_EQ(placed(first).width(), area().width());
    EXPECT_EQ(placed(second).width(), area().width());
    // The sum must be exact, so no pixel may be lost to rounding: an area 501 high has to split
    // into parts such as 251 and 250, not 250 twice. With equal widths and no overlap the two rows
    // then cover the area.
    EXPECT_EQ(placed(first).height() + placed(second).height(), area().height());
    EXPECT_FALSE(placed(first).intersects(placed(second)));

    ASSERT_TRUE(frame->ExecuteCommand(ID_WINDOW_TILE_VERT));
    EXPECT_EQ(placed(first).height(), area().height());
    EXPECT_EQ(placed(second).height(), area().height());
    EXPECT_EQ(placed(first).width() + placed(second).width(), area().width());
    EXPECT_FALSE(placed(first).intersects(placed(second)));
}

TEST_F(MdiWindowsTest, CascadeKeepsEveryWindowAUsableSize) {
    // Adds one window per pass and cascades again, so the limits are checked with one, two and
    // three windows.
    for (int count = 1; count <= 3; ++count) {
        SCOPED_TRACE(count);
        open(L"Window " + std::to_wstring(count));
        ASSERT_TRUE(frame->ExecuteCommand(ID_WINDOW_CASCADE));
        // Lies outside the area, so it cannot equal the first child's corner. After that each
        // window is compared with the one before it in the list.
        QPoint previous(-1, -1);
        for (CMDIChildWnd* child : frame->MDIGetChildren()) {
            EXPECT_GE(placed(child).width(), area().width() / 2);
            EXPECT_GE(placed(child).height(), area().height() / 2);
            EXPECT_TRUE(area().contains(placed(child)));
            EXPECT_NE(placed(child).topLeft(), previous);
            previous = placed(child).topLeft();
        }
    }
}

TEST_F(MdiWindowsTest, ANewWindowStartsAtTheAreasDefaultSizeBelowThePreviousOne) {
    CMDIChildWnd* first = open(L"First");
    CMDIChildWnd* second = open(L"Second");
    for (CMDIChildWnd* child : {first, second}) {
        // Multiplies before dividing, and integer division cuts the rest: a width of 790 gives
        // 2370 / 4 = 592, while dividing first would give 591.
        EXPECT_EQ(placed(child).width(), area().width() * 3 / 4);
        EXPECT_EQ(placed(child).height(), area().height() * 3 / 4);
        EXPECT_TRUE(area().contains(placed(child)));
    }
    EXPECT_GT(placed(second).top(), placed(first).top());
    EXPECT_GT(placed(second).left(), placed(first).left());
}

TEST_F(MdiWindowsTest, TheWindowMenuListsTheOpenWindowsWithTheActiveOneChecked) {
    CMDIChildWnd* first = open(L"Errors");
    CMDIChildWnd* second = open(L"Bath 1");
    QMenu* window = popupNamed(frame->mainWindow(), "&Window");
    ASSERT_NE(window, nullptr);
    // The window entries are looked up after this signal, which brings the list up to date; they
    // are numbered in the order of opening.
    emit window->aboutToShow();
    QAction* one = itemNamed(window, "&1 Errors");
    QAction* two = itemNamed(window, "&2 Bath 1");
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_FALSE(one->isChecked());
    EXPECT_TRUE(two->isChecked());

    one->trigger();
    EXPECT_EQ(frame->MDIGetActive(), first);
    // The check marks follow the active window only at the next refresh, and the items are looked
    // up again in case it replaced them.
    emit window->aboutToShow();
    EXPECT_TRUE(itemNamed(window, "&1 Errors")->isChecked());
    EXPECT_FALSE(itemNamed(window, "&2 Bath 1")->isChecked());

    // Other menus list no windows.
    QMenu* main = popupNamed(frame->mainWindow(), "&Main");
    emit main->aboutToShow();
    EXPECT_EQ(itemNamed(main, "&1 Errors"), nullptr);
    (void)second;
}

// Past nine windows the Window menu offers "More Windows...", a list of every window to choose the
// one to activate, the tenth and on among them; in the user's language.
TEST_F(MdiWindowsTest, MoreWindowsListsEveryWindowPastTheNinth) {
    // Indexes start at zero and titles at one: children[9] is "Window 10" and children[10] is
    // "Window 11".
    std::vector<CMDIChildWnd*> children;
    for (int n = 1; n <= 11; ++n)
        children.push_back(open(L"Window " + std::to_wstring(n)));
    const struct {
        const char* language;
        const char* more;
        const char* title;
    } cases[] = {{"en", "&More Windows...", "Select Window"},
                 {"ru", "&Другие окна...", "Выбор окна"},
                 {"fr", "&Autres fenêtres...", "Sélectionner une fenêtre"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before the menu is refreshed and the dialog opened, so that both take their texts in
        // this language.
        resources::setLanguageOverride(c.language);
        // The previous pass ended with "Window 10" active; the check of the row chosen at first
        // expects "Window 11" each time.
        frame->MDIActivate(children[10]);
        QMenu* window = popupNamed(frame->mainWindow(), "&Window");
        ASSERT_NE(window, nullptr);
        emit window->aboutToShow();
        EXPECT_NE(itemNamed(window, "&9 Window 9"), nullptr);
        EXPECT_EQ(itemNamed(window, "&10 Window 10"), nullptr) << "nine windows are listed";
        QAction* more = itemNamed(window, QString::fromUtf8(c.more));
        ASSERT_NE(more, nullptr);

        // The list itself, as the user sees it: every window, the active one chosen.
        QStringList listed;
        QString chosenAtFirst, title;
        // trigger() below does not return until the dialog closes, so the work on it is queued
        // beforehand and runs in the dialog's own event loop. If no dialog is up, the strings stay
        // empty and the checks after trigger() fail.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            title = dialog->windowTitle();
            if (auto* list = dialog->findChild<QListWidget*>()) {
                for (int row = 0; row < list->count(); ++row)
                    listed << list->item(row)->text();
                chosenAtFirst = list->currentItem() ? list->currentItem()->text() : QString();
                std::filesystem::create_directories(ORVANTA_ARTIFACT_DIR);
                dialog->grab().save(QString::fromStdString(std::string(ORVANTA_ARTIFACT_DIR "/more_windows.") +
                                                           c.language + ".png"));
                // Row 9 is the tenth window, one that the menu itself does not list; accepting the
                // dialog should activate children[9].
                list->setCurrentRow(9);
            }
            // Stands outside the search for the list, so the dialog closes and trigger() returns
            // even when no list was found.
            dialog->accept();
        });
        more->trigger();
        EXPECT_EQ(title, QString::fromUtf8(c.title));
        EXPECT_EQ(listed.size(), 11);
        EXPECT_EQ(chosenAtFirst, "Window 11");
        EXPECT_EQ(frame->MDIGetActive(), children[9]);
    }
    // The last case leaves French set; the rest of the test runs in English.
    resources::setLanguageOverride("en");

    // Under a test's hook: the titles a line each, the active one's line; the answer's line is activated.
    frame->MDIActivate(children[2]);
    ModalRequest seen;
    // The hook answers in place of the dialog. The request's flags carry the active window's row
    // in and the chosen row out: with children[2] active it sees 2, and its answer 10 activates
    // children[10].
    ScopedModalHook hook([&](ModalRequest& request) {
        seen = request;
        request.flags = 10;
        return IDOK;
    });
    ASSERT_TRUE(frame->ExecuteCommand(CMDIFrameWnd::kMoreWindows));
    // Each of the first two titles is 8 characters plus a line break, so two lines make 18.
    EXPECT_EQ(seen.text.substr(0, 18), L"Window 1\nWindow 2\n");
    EXPECT_EQ(seen.flags, 2u);
    EXPECT_EQ(frame->MDIGetActive(), children[10]);
}

// A settings form in a child window (template 101: a drop-down list, OK and Cancel) that counts its
// Cancel commands.
class SettingsForm : public CFormView {
public:
    explicit SettingsForm(bool closesOnEscape) : CFormView(101), m_closesOnEscape(closesOnEscape) {
        // Counts the command and does nothing else, so a frame that closes in the test did not
        // close through this handler.
        onCommand(UINT(IDCANCEL), [this] { ++cancels; });
    }
    int cancels = 0;

protected:
    bool ClosesOnEscape() const override { return m_closesOnEscape; }

private:
    const bool m_closesOnEscape;
};

// Escape in a form view presses its Cancel button, as in a dialog, wherever the focus is in the form;
// a greyed Cancel button takes it and does nothing, a hidden one leaves the frame to close on it if
// the view's kind closes on Escape, and a dropped list or an item's editor closes on it first.
TEST_F(MdiWindowsTest, EscapeInAFormPressesItsCancelButton) {
    enum class Cancel { Shown, Greyed, Hidden };
    enum class Open { Nothing, List, Label }; // a dropped list, an item's label being edited
    // The id of a list control that the test adds to the form itself; as the focused value in the
    // table it puts the focus on that list.
    constexpr int kItems = 2000;
    // The last two columns are the expected outcome of one Escape. With Cancel hidden and 1005
    // focused, a view that closes on Escape gives 0 cancels and a closed frame, one that does not
    // gives 0 and an open frame; a greyed Cancel keeps the frame open even when the view would
    // close.
    const struct Case {
        int focused;
        Cancel cancel;
        Open open;
        bool closesOnEscape;
        int cancels;
        bool closed;
    } cases[] = {
        {1005, Cancel::Shown, Open::Nothing, true, 1, false},   {1015, Cancel::Shown, Open::Nothing, false, 1, false},
        {IDOK, Cancel::Shown, Open::Nothing, false, 1, false},  {kItems, Cancel::Shown, Open::Nothing, false, 1, false},
        {1005, Cancel::Greyed, Open::Nothing, true, 0, false},  {1005, Cancel::Hidden, Open::Nothing, false, 0, false},
        {1005, Cancel::Hidden, Open::Nothing, true, 0, true},   {1005, Cancel::Shown, Open::List, false, 0, false},
        {kItems, Cancel::Shown, Open::Label, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.focused << " " << int(c.cancel) << " " << int(c.open) << " "
                                        << c.closesOnEscape);
        CMDIChildWnd* child = open(L"Settings");
        SettingsForm view(c.closesOnEscape);
        SettingsForm* form = &view;
        ASSERT_TRUE(form->Create(child));
        child->SetActiveView(form);
        frame->mainWindow()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame->mainWindow()));
        auto* combo = form->GetDlgItemAs<CComboBox>(1005);
        ASSERT_NE(combo, nullptr);
        combo->AddString(L"COM1");
        combo->AddString(L"COM2");
        CListCtrl items;
        ASSERT_TRUE(items.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(5, 5, 120, 60), form, kItems));
        items.InsertColumn(0, L"Name");
        items.InsertItem(0, L"First");
        form->GetDlgItem(IDCANCEL)->EnableWindow(c.cancel != Cancel::Greyed);
        form->GetDlgItem(IDCANCEL)->ShowWindow(c.cancel == Cancel::Hidden ? SW_HIDE : SW_SHOW);
        form->GetDlgItem(c.focused)->SetFocus();
        if (c.open == Open::List) {
            combo->ShowDropDown();
            // The popup may appear only after some events, so the key waits for it.
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        } else if (c.open == Open::Label) {
            ASSERT_TRUE(items.EditLabel(0));
            // The label's editor is ready once the focus has left the list itself.
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() != items.widget(); }));
        }
        // An open popup receives the keys ahead of the focused widget, so it is the target when
        // there is one; otherwise the key goes where the user's typing would.
        QWidget* target = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                            : QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_EQ(form->cancels, c.cancels);
        // Posted events run first, so that a close still queued by the key happens, and then the
        // deletions it leaves behind; only after both is the child list reliable.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(frame->MDIGetChildren().empty(), c.closed);
        // The frame has destroyed itself here, so child must not be used again, not even for the
        // clean-up below.
        if (c.closed)
            continue;
        if (c.open != Open::Nothing) {
            EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the dropped list kept Escape";
            EXPECT_TRUE(QTest::qWaitFor([&] { return !items.IsEditingLabel(); })) << "the label edit kept Escape";
            // The first Escape went to the dropped list or the label's editor and counted nothing;
            // the second finds neither open and must reach Cancel, taking the count from 0 to 1.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            EXPECT_EQ(form->cancels, 1) << "Escape once the list is closed";
        }
        child->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The main frame on a display without a window manager, which neither maximises nor activates a
// window: the minimal platform, in a child run of this program.
TEST(BareDisplayTest, AMaximisedFrameFillsTheScreenAndTakesTheKeyboard) {
    // Qt chooses its platform when the application starts, so the test runs this program again
    // with the minimal one and passes on its exit code. In that child run the condition is false
    // and the body below executes, which also ends the recursion.
    if (QGuiApplication::platformName() != QStringLiteral("minimal")) {
        const std::optional<childprocess::Result> child = childprocess::run(
            QCoreApplication::applicationFilePath().toStdString(), {"--gtest_filter=BareDisplayTest.*"},
            {{"QT_QPA_PLATFORM", "minimal"}}, true, std::chrono::seconds(120));
        ASSERT_TRUE(child);
        EXPECT_EQ(child->exitCode, 0) << child->output;
        return;
    }
    auto* frame = new MainFrame(); // deletes itself
    ASSERT_TRUE(frame->LoadFrame(128));
    frame->ShowWindow(SW_SHOWMAXIMIZED);
    QCoreApplication::processEvents();
    // No window manager is there to size the window, so the frame has to take the screen's
    // available area itself.
    EXPECT_EQ(frame->widget()->geometry(), QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(QApplication::activeWindow(), frame->widget());
    frame->DestroyWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A bar with a handler of its own for OK; the frame handles none of the bar's other buttons.
class ButtonBar : public CDialogBar {
public:
    ButtonBar() {
        onCommand(IDOK, [this] { ++oks; });
    }
    int oks = 0;
};

TEST_F(CFrameWndTest, BarsDockAndTheirButtonsFollowTheirCommands) {
    CStatusBar status;
    ASSERT_TRUE(status.Create(frame));
    // The first pane takes the frame's message text, the second shows the string with id 200.
    const UINT panes[] = {ID_SEPARATOR, 200};
    ASSERT_TRUE(status.SetIndicators(panes, 2));
    frame->SetMessageText(L"Ready");
    EXPECT_EQ(status.GetPaneText(0), L"Ready");
    EXPECT_EQ(status.GetPaneText(1), L"Remove the user?");

    ButtonBar bar;
    ASSERT_TRUE(bar.Create(frame, 100, CBRS_BOTTOM, 141));
    EXPECT_GT(bar.TemplateHeight(), 0);
    // Refreshes the buttons at once instead of waiting for the idle timer. OK becomes enabled
    // although the frame has no handler for it, because the bar handles it itself.
    frame->UpdateControlBars();
    EXPECT_TRUE(bar.GetDlgItem(IDOK)->IsWindowEnabled());
    EXPECT_FALSE(bar.GetDlgItem(1018)->IsWindowEnabled()); // nobody handles it
    bar.PressButton(IDOK);
    EXPECT_EQ(bar.oks, 1);
}

// The bars' idle refresh rests once a tick finds that nothing came to the GUI thread since the one
// before, and the next event brings it back.
TEST_F(CFrameWndTest, BarsAreRefreshedAfterEventsAndNotWhileNothingComes) {
    // Counts each refresh and then lets the base do it, so the bar behaves as usual while being
    // watched.
    struct CountingBar : ButtonBar {
        void UpdateCmdUI() override {
            ++refreshes;
            ButtonBar::UpdateCmdUI();
        }
        int refreshes = 0;
    };
    // Processes events until the condition holds or 30 seconds have passed, and sleeps 5 ms
    // between rounds. The condition is asked once more at the end, so running out of time returns
    // false.
    const auto runUntil = [](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            QThread::msleep(5);
        }
        return done();
    };
    CountingBar bar;
    ASSERT_TRUE(bar.Create(frame, 100, CBRS_BOTTOM, 141));
    auto* timer = frame->mainWindow()->findChild<QTimer*>(GuiThread::idleTimerName());
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(runUntil([&] { return !timer->isActive(); }));
    // Read only after the timer has stopped by itself, so a higher count later can be put down to
    // the event posted next.
    const int refreshes = bar.refreshes;

    // The event must come from new, since postEvent takes ownership and the queue deletes it.
    QCoreApplication::postEvent(frame->widget(), new QEvent(QEvent::User));
    ASSERT_TRUE(runUntil([&] { return bar.refreshes > refreshes; }));
    EXPECT_TRUE(runUntil([&] { return !timer->isActive(); }));
}

// Each hears of its end once, also when their widgets go afterwards.
TEST_F(CFrameWndTest, AClosingFrameTellsItsViewAfterItself) {
    struct DestroyOrder : CView {
        std::vector<std::string>* order = nullptr;
        void OnDestroy() override { order->push_back("view"); }
    };
    struct Child : CMDIChildWnd {
        std::vector<std::string>* order = nullptr;
        void OnDestroy() override {
            // Noted before the base class does its part, so that "frame" stands first even if the
            // base then tells the view.
            order->push_back("frame");
            CMDIChildWnd::OnDestroy();
        }
    };
    // Declared before the view and so destroyed after it, which keeps the pointer in the view
    // valid for the view's whole life.
    std::vector<std::string> order;
    auto* child = new Child();
    child->order = &order;
    ASSERT_TRUE(child->LoadFrame(9999, WS_OVERLAPPEDWINDOW, frame));
    DestroyOrder view;
    view.order = &order;
    ASSERT_TRUE(view.Create(child));
    child->DestroyWindow();
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "view"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The list is unchanged after the widgets are deleted, so neither object was told a second
    // time.
    EXPECT_EQ(order, (std::vector<std::string>{"frame", "view"}));
}

// Closing a frame destroys it and the frame deletes itself; the message that did it must not touch
// the object afterwards (ASan reports the use after free).

TEST(CFrameWndLifetime, CloseMessageDestroysAndDeletesTheFrame) {
    auto* frame = new MainFrame();
    ASSERT_TRUE(frame->LoadFrame(128));
    // The handle is copied out first because the frame pointer must not be used once the close
    // message has been sent.
    const auto hwnd = frame->GetSafeHwnd();
    ASSERT_NE(hwnd, nullptr);
    frame->SendMessage(WM_CLOSE, 0, 0);
    EXPECT_FALSE(platform::messages::isWindow(hwnd));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace platform::ui
