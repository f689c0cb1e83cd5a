#include "kincoregui/maintenance/BaseMaintenanceAction.h"

#include "appcore/frames/CChildFrame.h"
#include "appcore/instruments/ActionWatcher.h"
#include "kincoregui/tests/GuiTestDoubles.h"
#include "kincoregui/tests/GuiUiSupport.h"
#include "platform/ui/CView.h"
#include "viscocommon/ActionException.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using namespace guitest;
namespace ui = platform::ui;

namespace {

class CountingWatcher : public ActionWatcher {
public:
    void actionBegun(std::wstring) override { ++begun; }
    void actionStatus(std::wstring, std::wstring) override {}
    void actionFinished(std::wstring) override { ++finished; }
    std::atomic<int> begun{0};
    std::atomic<int> finished{0};
};

// A view that goes with its window, as the library's views do.
class SelfDeletingView : public ui::CView {
protected:
    void PostNcDestroy() override { delete this; }
};

class WindowAction : public KV_COMMONGUI::BaseMaintenanceAction {
public:
    explicit WindowAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument, bool makeView = true)
        : BaseMaintenanceAction(instrument), m_makeView(makeView) {}
    explicit WindowAction(KV_COMMONGUI::IInterimViscometerInstrument& instrument, QSize viewSize)
        : BaseMaintenanceAction(instrument), m_viewSize(viewSize) {}
    ~WindowAction() override { abort(); }
    std::wstring getDescription() override { return L"Window action"; }
    std::wstring getName() override { return L"Window Action"; }
    using BaseMaintenanceAction::trayOfContext;
    int views = 0;

protected:
    ui::CView* CreateView(CChildFrame* frame) override {
        if (!m_makeView)
            return nullptr;
        auto* view = new SelfDeletingView();
        view->Create(frame);
        if (m_viewSize.isValid() && view->widget())
            view->widget()->setMinimumSize(m_viewSize); // what a form's controls ask for
        ++views;
        return view;
    }

private:
    bool m_makeView = true;
    QSize m_viewSize;
};

class BaseMaintenanceActionTest : public MainWindowTest {
protected:
    FakeKinematic kinematic;
    FakeInterimInstrument instrument{kinematic};
    CountingWatcher watcher;
};

} // namespace

TEST_F(BaseMaintenanceActionTest, TrayOfTheContextIsTakenModuloTheTrayCount) {
    const struct {
        int trays;
        const wchar_t* context;
        int tray;
    } cases[] = {{2, L"1,3", 1}, {2, L"5,0", 1}, {2, L"", -1}, {2, L"7", -1}, {2, L"x,1", -1},
                 {0, L"1,3", -1}}; // an instrument without trays names none
    for (const auto& c : cases) {
        instrument.trays = c.trays;
        WindowAction action(instrument);
        EXPECT_EQ(action.trayOfContext(c.context), c.tray) << c.trays << " " << std::string(c.context, c.context + wcslen(c.context));
    }
}

TEST_F(BaseMaintenanceActionTest, ClosingTheWindowReportsTheFinishOnce) {
    WindowAction action(instrument);
    action.begin(&watcher, L"0,1");
    ASSERT_TRUE(pumpUntil([&] { return childCount() == 1; }));
    EXPECT_TRUE(action.running());

    // A second run while the first one's window is open is refused.
    try {
        action.begin(&watcher, L"1,1");
        ADD_FAILURE() << "no exception";
    } catch (const ActionException& e) {
        EXPECT_EQ(e.getInfo().reason, L"\"Window Action\" is running.");
        EXPECT_EQ(e.getInfo().instrumentType, L"FAKE7");
        EXPECT_EQ(e.getInfo().tray, 2);
    }

    m_mainFrame->MDIGetChildren().front()->DestroyWindow();
    ASSERT_TRUE(pumpUntil([&] { return watcher.finished == 1; }));
    pumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(watcher.begun, 1);
    EXPECT_EQ(watcher.finished, 1);
    EXPECT_FALSE(action.running());
}

TEST_F(BaseMaintenanceActionTest, AbortOrDeletionClosesTheWindowAndReportsTheFinishOnce) {
    for (bool deleteIt : {false, true}) {
        SCOPED_TRACE(deleteIt ? "deleted" : "aborted");
        CountingWatcher runWatcher;
        auto action = std::make_unique<WindowAction>(instrument);
        action->begin(&runWatcher, L"");
        ASSERT_TRUE(pumpUntil([&] { return childCount() == 1; }));
        // The runner's worker aborts (or deletes) while the GUI thread goes on; joined however the
        // case ends, as it uses this scope's action.
        std::jthread runner([&] {
            if (deleteIt)
                action.reset();
            else
                action->abort();
        });
        ASSERT_TRUE(pumpUntil([&] { return childCount() == 0; }));
        runner.join();
        pumpFor(std::chrono::milliseconds(200));
        EXPECT_EQ(runWatcher.finished, 1);
        if (action) {
            EXPECT_FALSE(action->running());
        }
    }
}

// Tells when a run has begun: its thread then asks the GUI thread for the window.
class BegunWatcher : public CountingWatcher {
public:
    void actionBegun(std::wstring text) override {
        CountingWatcher::actionBegun(text);
        std::lock_guard guard(m_lock);
        m_changed.notify_all();
    }
    bool waitBegun() {
        std::unique_lock guard(m_lock);
        return m_changed.wait_for(guard, std::chrono::seconds(10), [this] { return begun > 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
};

TEST_F(BaseMaintenanceActionTest, DeletedWhileItsWindowIsBeingMadeTheActionWaitsAndClosesIt) {
    BegunWatcher runWatcher;
    auto action = std::make_unique<WindowAction>(instrument);
    action->begin(&runWatcher, L"");
    ASSERT_TRUE(runWatcher.waitBegun());
    // The GUI thread has not made the window yet; the deletion must wait for it before the action's
    // names and view maker are gone.
    std::atomic<bool> deleted{false};
    std::thread runner([&] {
        action.reset();
        deleted = true;
    });
    const bool done = pumpUntil([&] { return deleted.load() && childCount() == 0; });
    runner.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(runWatcher.finished, 1);
}

TEST_F(BaseMaintenanceActionTest, AnOpenWindowIsBroughtForwardInsteadOfASecond) {
    WindowAction first(instrument);
    first.begin(&watcher, L"");
    ASSERT_TRUE(pumpUntil([&] { return childCount() == 1; }));

    CountingWatcher secondWatcher;
    WindowAction second(instrument);
    second.begin(&secondWatcher, L"");
    ASSERT_TRUE(pumpUntil([&] { return secondWatcher.finished == 1; }));
    EXPECT_EQ(childCount(), 1u);
    EXPECT_EQ(second.views, 0);

    // Another instrument gets a window of its own.
    FakeInterimInstrument other(kinematic);
    other.displayName = L"Fake 2";
    CountingWatcher otherWatcher;
    WindowAction third(other);
    third.begin(&otherWatcher, L"");
    ASSERT_TRUE(pumpUntil([&] { return childCount() == 2; }));
    first.abort();
    third.abort();
    ASSERT_TRUE(pumpUntil([&] { return childCount() == 0; }));
    EXPECT_EQ(watcher.finished, 1);
    EXPECT_EQ(otherWatcher.finished, 1);
}

TEST_F(BaseMaintenanceActionTest, NoViewNoWindowAndTheRunEnds) {
    WindowAction action(instrument, false);
    action.begin(&watcher, L"");
    ASSERT_TRUE(pumpUntil([&] { return watcher.finished == 1; }));
    EXPECT_EQ(childCount(), 0u);
}

TEST_F(BaseMaintenanceActionTest, TheFrameIsSizedToItsView) {
    // Larger and smaller than a new frame's own size: the frame grows or shrinks to fit.
    for (const QSize wanted : {QSize(760, 540), QSize(180, 120)}) {
        SCOPED_TRACE(wanted.width());
        WindowAction action(instrument, wanted);
        auto* frame = reinterpret_cast<CChildFrame*>(static_cast<std::intptr_t>(action.performCreation()));
        ASSERT_TRUE(frame);
        ui::CView* view = frame->getActiveView();
        ASSERT_TRUE(view && view->widget());
        // Once the shown frame's layout has run, the area that the view fills has the view's size:
        // no part of the view is cut off and no empty space is left beside it.
        const QWidget* area = view->widget()->parentWidget();
        EXPECT_TRUE(pumpUntil([&] { return view->widget()->size() == wanted && area->size() == wanted; }))
            << area->width() << "x" << area->height();
        frame->DestroyWindow();
        ASSERT_TRUE(pumpUntil([&] { return childCount() == 0; }));
    }
}
