/*
 * Tests frame windows that hold several views: switching views by keyboard, passing tray progress
 * on to views and status bar, and closing. openFrame builds a frame with its views, and the tests
 * then send it keys, watcher calls or WM_CLOSE and read what the test views recorded. A second
 * fixture gets its group from a loaded test module through the instrument manager, to check that
 * the group, its window and the saved layout agree after a refused and an accepted close.
 */
#include "appcore/frames/CChildFrame.h"

#include "CoreUiTestSupport.h"
#include "GroupTestDoubles.h"
#include "TestModuleHooks.h"
#include "appcore/frames/CMultiViewWatcherFrame.h"
#include "appcore/instruments/InstrumentManager.h"
#include "appcore/instruments/ViscometerGroupArray.h"
#include "platform/system/Modules.h"
#include "platform/system/Registry.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace ui = platform::ui;
namespace reg = platform::registry;
namespace mod = platform::modules;
using grouptest::PlainView;
using grouptest::TestView;

namespace {

class CChildFrameTest : public coretest::UiTest {
protected:
    // A frame of the main window with the given views, the first active.
    template <class Frame = CMultiViewWatcherFrame>
    Frame* openFrame(int groupIndex, bool autoDelete, std::vector<ui::CView*> views) {
        auto* frame = new Frame(groupIndex, 0, autoDelete);
        EXPECT_TRUE(frame->LoadFrame(0, ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE));
        for (std::size_t i = 0; i < views.size(); ++i) {
            // The first view gets AFX_IDW_PANE_FIRST and the others the ids after it, so three
            // views have offsets 0, 1 and 2. Switching views swaps these ids, which the tests rely
            // on.
            views[i]->Create(frame, i == 0 ? ui::AFX_IDW_PANE_FIRST : ui::AFX_IDW_PANE_FIRST + int(i));
            // Only the multi-view frame has its views registered for stepping; for a plain
            // CChildFrame this call is not compiled at all.
            if constexpr (std::is_same_v<Frame, CMultiViewWatcherFrame>)
                frame->addView(views[i]);
        }
        // An empty list leaves the frame without an active view, the case where nothing can refuse
        // a close.
        if (!views.empty())
            frame->setActiveView(views.front());
        frame->ActivateFrame();
        return frame;
    }

    static void pressWithCtrl(CMultiViewWatcherFrame* frame, Qt::Key key) {
        // The key goes to the active view's widget, not to the frame, so the frame has to catch it
        // on its way to the view.
        QTest::keyClick(frame->getActiveView()->widget(), key, Qt::ControlModifier);
    }
};

TEST_F(CChildFrameTest, CtrlPageKeysStepThroughTheViewsAndWrap) {
    auto* a = new TestView(L"A");
    auto* b = new TestView(L"B");
    auto* c = new TestView(L"C");
    CMultiViewWatcherFrame* frame = openFrame(-1, true, {a, b, c});
    ASSERT_EQ(frame->getActiveView(), a);

    pressWithCtrl(frame, Qt::Key_PageDown);
    EXPECT_EQ(frame->getActiveView(), b);
    EXPECT_EQ(b->m_activations, 1);
    EXPECT_EQ(b->GetDlgCtrlID(), ui::AFX_IDW_PANE_FIRST);
    EXPECT_EQ(a->GetDlgCtrlID(), ui::AFX_IDW_PANE_FIRST + 1); // took the id b had
    EXPECT_TRUE(a->widget()->isHidden());
    EXPECT_FALSE(b->widget()->isHidden());

    // Two more steps go from b to c and then past the end to a. The PageUp after them wraps the
    // other way, from a to c.
    pressWithCtrl(frame, Qt::Key_PageDown);
    pressWithCtrl(frame, Qt::Key_PageDown);
    EXPECT_EQ(frame->getActiveView(), a);
    pressWithCtrl(frame, Qt::Key_PageUp);
    EXPECT_EQ(frame->getActiveView(), c);
    EXPECT_EQ(c->GetDlgCtrlID(), ui::AFX_IDW_PANE_FIRST);

    // Without Ctrl the key is the view's own.
    QTest::keyClick(c->widget(), Qt::Key_PageDown);
    EXPECT_EQ(frame->getActiveView(), c);
}

TEST_F(CChildFrameTest, WithOneViewTheKeysAreTakenAndNothingChanges) {
    auto* only = new TestView(L"only");
    CMultiViewWatcherFrame* frame = openFrame(-1, true, {only});
    pressWithCtrl(frame, Qt::Key_PageDown);
    pressWithCtrl(frame, Qt::Key_PageUp);
    EXPECT_EQ(frame->getActiveView(), only);
    // The single activation comes from openFrame; stepping from the only view to itself must not
    // add another.
    EXPECT_EQ(only->m_activations, 1);
    EXPECT_EQ(only->GetDlgCtrlID(), ui::AFX_IDW_PANE_FIRST);
}

TEST_F(CChildFrameTest, TrayProgressReachesTheWatchingViewsAndTheStatusBar) {
    auto* first = new TestView(L"first");
    // Placed between the two recording views, so that last gets its events only if the frame
    // carries on past a view that takes none.
    auto* plain = new PlainView();
    auto* last = new TestView(L"last");
    CMultiViewWatcherFrame* frame = openFrame(0, true, {first, plain, last});
    auto* bar = new grouptest::TestStatusBar();
    ASSERT_TRUE(bar->create(frame));
    frame->setTrayStatusBar(bar);

    // From an instrument's thread, passed on there.
    TrayWatcher* watcher = frame;
    std::thread instrument([watcher] {
        watcher->trayStarted(2);
        watcher->sampleStarted(2, 1);
        watcher->sampleStatus(2, 1, L"Draining");
        watcher->sampleUpdated(2, 1);
        watcher->sampleFinished(2, 1);
        watcher->trayFinished(2);
    });
    // The join has to come before the vectors are read, as the thread writes them without a lock.
    // No event loop runs in between, so delivery must be complete when the calls return.
    instrument.join();

    const std::vector<std::wstring> expected{L"started 2",           L"sample started 2,1",
                                             L"status 2,1 Draining", L"sample updated 2,1",
                                             L"sample finished 2,1", L"finished 2"};
    EXPECT_EQ(first->m_events, expected);
    EXPECT_EQ(last->m_events, expected);
    // Of the six calls, only sampleStatus puts text in the status bar.
    EXPECT_EQ(bar->m_statuses, std::vector<std::wstring>{L"2,1 Draining"});
}

TEST_F(CChildFrameTest, CloseAsksTheActiveViewAndAnAutoDeleteFrameGoesWithItsWindow) {
    // The view lives on the stack so that its counters can still be read after the frame has
    // deleted itself.
    TestView view;
    CChildFrame* frame = openFrame<CChildFrame>(-1, true, {&view});
    // Taken while the frame exists. After an accepted close the frame pointer may dangle, and
    // expired() answers without touching it.
    const auto lifetime = frame->lifetime();
    ASSERT_NE(frame->getStatusBar()->widget(), nullptr);
    EXPECT_TRUE(frame->getStatusBar()->widget()->isHidden());

    view.m_refuseClose = true;
    frame->SendMessage(ui::WM_CLOSE);
    EXPECT_EQ(view.m_closeRequests, 1);
    EXPECT_FALSE(lifetime.expired());
    EXPECT_TRUE(frame->IsWindow());

    view.m_refuseClose = false;
    frame->SendMessage(ui::WM_CLOSE);
    EXPECT_EQ(view.m_closeRequests, 2);
    EXPECT_TRUE(lifetime.expired());
}

TEST_F(CChildFrameTest, FrameWithoutAutoDeleteOutlivesItsWindow) {
    auto* frame = openFrame<CChildFrame>(-1, false, {});
    EXPECT_TRUE(frame->requestClose()); // no active view: nothing refuses
    EXPECT_FALSE(frame->IsWindow());
    const auto lifetime = frame->lifetime();
    // Clears away the closed window's widgets first, so the next check shows that the frame object
    // survives even that. The test owns the frame and deletes it itself.
    coretest::deleteClosedWidgets();
    EXPECT_FALSE(lifetime.expired());
    EXPECT_EQ(frame->getActiveView(), nullptr);
    delete frame;
    EXPECT_TRUE(lifetime.expired());
}

TEST_F(CChildFrameTest, WindowOfAGroupTheManagerDoesNotKnowStillCloses) {
    TestView view;
    CChildFrame* frame = openFrame<CChildFrame>(7, true, {&view});
    const auto lifetime = frame->lifetime();
    frame->SendMessage(ui::WM_CLOSE);
    EXPECT_EQ(view.m_closeRequests, 1);
    EXPECT_TRUE(lifetime.expired());
}

// The group window's close goes through the process's instrument manager, which the group reaches
// here through a test instrument module.
class GroupWindowCloseTest : public CChildFrameTest {
protected:
    // The order matters: the registry key and the hooks must be in place before
    // pollForInstruments, which leads to addGroup. The hooks are taken out again afterwards, so
    // later calls into the module no longer reach this fixture.
    static void SetUpTestSuite() {
        const std::wstring instruments =
            L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0\\Instruments\\appcore_test_alpha";
        reg::UniqueKey key;
        ASSERT_EQ(reg::createKey(reg::kLocalMachine, instruments, reg::kKeyAllAccess, key.out()),
                  reg::kSuccess);
        s_module.reset(mod::load("appcore_test_alpha.dll"));
        ASSERT_TRUE(s_module) << mod::lastError();
        auto* install =
            mod::symbolAs<InstallTestModuleHooksFunction>(s_module.get(), kInstallTestModuleHooksExport);
        ASSERT_NE(install, nullptr);
        install(&s_hooks);
        GetInstrumentManager()->pollForInstruments();
        install(nullptr);
    }

    // Called by the module for its exported functions by name; anything but CreateInstruments is
    // ignored. The new group passes to the array, and s_group merely keeps a pointer to it.
    static void addGroup(void*, const char*, const char* function, ViscometerGroupArray** groups) {
        if (std::string(function) == "CreateInstruments") {
            s_group = new grouptest::TestGroup(1, 1);
            s_group->m_withSecondView = false;
            s_group->m_withStatusBar = false;
            (*groups)->Add(s_group);
        }
    }

    static inline TestModuleHooks s_hooks{&GroupWindowCloseTest::addGroup, nullptr};
    static inline mod::UniqueModule s_module;
    // Owned by the process's instrument manager, which keeps it to the end.
    static inline grouptest::TestGroup* s_group = nullptr;
};

TEST_F(GroupWindowCloseTest, RefusedCloseKeepsTheWindowAndTheManagersRecord) {
    // Setup can stop early at a failed ASSERT and leave s_group null. The next check makes sure
    // that index 0, used below, is this very group.
    ASSERT_NE(s_group, nullptr);
    ASSERT_EQ(GetInstrumentManager()->getGroup(0), s_group);
    GetInstrumentManager()->viewGroup(0);
    CChildFrame* frame = s_group->getFrame();
    ASSERT_NE(frame, nullptr);
    const auto lifetime = frame->lifetime();

    s_group->m_mainView->m_refuseClose = true;
    frame->SendMessage(ui::WM_CLOSE);
    EXPECT_FALSE(lifetime.expired());
    // A refused close must leave the group's pointer to its frame alone as well as the frame
    // itself.
    EXPECT_EQ(s_group->getFrame(), frame);
    // The manager still lists the window in the layout it saves.
    GetInstrumentManager()->saveWindowLayout();
    std::wstring layout;
    reg::readString(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0", L"Instrument Windows",
                    &layout);
    // The entry starts with 0, the number given to viewGroup. On an empty layout substr(0, 2)
    // gives an empty string, so the check fails without throwing.
    EXPECT_EQ(layout.substr(0, 2), L"0,");

    s_group->m_mainView->m_refuseClose = false;
    frame->SendMessage(ui::WM_CLOSE);
    EXPECT_TRUE(lifetime.expired());
    EXPECT_EQ(s_group->getFrame(), nullptr);
    // Saves again so that the value read next reflects the layout after the close, not the one
    // stored while the window was open.
    GetInstrumentManager()->saveWindowLayout();
    reg::readString(reg::kLocalMachine, L"SOFTWARE\\HalvexInstrument\\ORVANTA\\2.0", L"Instrument Windows",
                    &layout);
    EXPECT_EQ(layout, L"");
}

} // namespace
