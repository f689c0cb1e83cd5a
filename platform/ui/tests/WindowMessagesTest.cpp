/*
 * Checks that window messages cross threads: a Receiver attached to a plain widget answers two
 * private messages, and worker threads send or post to it while the GUI thread runs a Qt loop. The
 * handlers leave what they saw in the receiver's fields and quit the loop that runUntilQuit lends
 * them for its duration. Each loop has a deadline too, so that a lost message fails a test instead
 * of hanging it.
 */
#include "platform/ui/CWnd.h"
#include "platform/ui/GuiTask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace platform::ui {
namespace {

constexpr UINT kAsk = WM_USER + 1;
constexpr UINT kTell = WM_USER + 2;
constexpr int kDeadlineMs = 10000;

class Receiver : public CWnd {
public:
    Receiver() {
        onMessage(kAsk, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
            handlerThread = std::this_thread::get_id();
            return LRESULT(wParam) + lParam;
        });
        onMessage(kTell, [this](WPARAM wParam, LPARAM) -> LRESULT {
            told = int(wParam);
            // Null outside runUntilQuit, and the message may also be sent with no loop lent.
            if (loop)
                loop->quit();
            return 0;
        });
    }

    std::thread::id handlerThread;
    int told = 0;
    int focusChanges = 0;
    int ticks = 0;
    QEventLoop* loop = nullptr;

protected:
    void OnSetFocus(CWnd*) override { ++focusChanges; }
    void OnKillFocus(CWnd*) override { ++focusChanges; }
    void OnTimer(UINT_PTR id) override {
        // The second tick shows that the timer repeats; it is killed before the quit, so that
        // ticks stays at 2.
        if (id == 7 && ++ticks == 2) {
            KillTimer(7);
            loop->quit();
        }
    }
};

// Runs the GUI thread's loop until the receiver ends it or the deadline passes.
bool runUntilQuit(Receiver& receiver, QEventLoop& loop) {
    receiver.loop = &loop;
    bool timedOut = false;
    QTimer::singleShot(kDeadlineMs, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    loop.exec();
    receiver.loop = nullptr;
    return !timedOut;
}

class WindowMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { receiver.Attach(&widget); }
    // Declared before the receiver and so destroyed after it: the attached widget outlives its
    // CWnd.
    QWidget widget;
    Receiver receiver;
};

TEST_F(WindowMessagesTest, MessageSentFromAWorkerIsAnsweredOnTheGuiThread) {
    const HWND hwnd = receiver.GetSafeHwnd();
    ASSERT_NE(hwnd, nullptr);
    QEventLoop loop;
    std::atomic<LRESULT> answer{0};
    std::thread worker([&] {
        answer = messages::sendMessage(hwnd, kAsk, 40, 2); // blocks until the GUI thread answered
        // Queued, so that the quit runs in the loop's own thread and after the answer is stored.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    receiver.loop = nullptr;
    QTimer::singleShot(kDeadlineMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Joined only after the loop has run: the worker waits for an answer that this thread gives
    // from within exec().
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(receiver.handlerThread, std::this_thread::get_id());
}

TEST_F(WindowMessagesTest, PostedMessageAndTimerArriveThroughQtsLoop) {
    QEventLoop posted;
    std::thread worker([&] { EXPECT_TRUE(receiver.PostMessage(kTell, 5, 0)); });
    // The join before any loop runs shows that posting does not wait for the handler.
    worker.join();
    EXPECT_TRUE(runUntilQuit(receiver, posted));
    EXPECT_EQ(receiver.told, 5);

    QEventLoop timed;
    EXPECT_EQ(receiver.SetTimer(7, 20), 7u);
    EXPECT_TRUE(runUntilQuit(receiver, timed));
    EXPECT_EQ(receiver.ticks, 2);
}

TEST_F(WindowMessagesTest, ATaskPostedByAWorkerRunsOnTheGuiThreadInOrder) {
    std::vector<int> ran;
    std::thread::id where;
    std::thread worker([&] {
        EXPECT_TRUE(postToGuiThread([&] { ran.push_back(1); }));
        EXPECT_TRUE(postToGuiThread([&] {
            ran.push_back(2);
            where = std::this_thread::get_id();
            // The handler of kTell quits the lent loop, so this second task is what ends the wait.
            receiver.SendMessage(kTell, 2, 0);
        }));
    });
    worker.join();
    QEventLoop loop;
    EXPECT_TRUE(runUntilQuit(receiver, loop));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(where, std::this_thread::get_id());
}

TEST_F(WindowMessagesTest, SendOnTheGuiThreadCallsTheHandlerAtOnce) {
    EXPECT_EQ(receiver.SendMessage(kAsk, 1, 2), 3);
    receiver.Detach();
    EXPECT_EQ(receiver.SendMessage(kAsk, 1, 2), 0); // no window, no answer
}

TEST_F(WindowMessagesTest, APopupLeavesTheFocusWhereItIs) {
    // Each reason sends one loss and one gain of focus, so counting both reasons would give 4.
    for (const Qt::FocusReason reason : {Qt::PopupFocusReason, Qt::MouseFocusReason}) {
        QFocusEvent out(QEvent::FocusOut, reason);
        QFocusEvent in(QEvent::FocusIn, reason);
        QCoreApplication::sendEvent(&widget, &out);
        QCoreApplication::sendEvent(&widget, &in);
    }
    EXPECT_EQ(receiver.focusChanges, 2); // the mouse's, not the pop-up's
}

} // namespace
} // namespace platform::ui
