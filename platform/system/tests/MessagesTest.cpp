/*
 * Checks windows whose messages run on the thread that made them: sends that wait for an answer,
 * posts that do not, timers, quitting, and loops driven from outside. Owner threads are either a
 * MessageThread, which runs its setup and then a loop, or a thread or async task that pumps by
 * hand. Handlers mostly record what they see in locals of the test, which reads them after a
 * future, a join or an answered send has ordered the two threads. Calls that might hang run in
 * async tasks and are collected through getOrAbort.
 */
#include "platform/system/Messages.h"
#include "platform/system/MessageThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pm = platform::messages;
using namespace std::chrono_literals;

namespace {

// A wait that does not end means a deadlock: fail loudly instead of hanging the run.
constexpr auto kDeadline = 20s;

// Aborts instead of returning, because the destructor of a std::async future waits for its task
// and unwinding would hang on the very call that is stuck. An exception from the task is rethrown
// by get().
template <class T> T getOrAbort(std::future<T>& future, const char* what) {
    if (future.wait_for(kDeadline) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not finish";
        std::abort();
    }
    return future.get();
}

// Counted from the call, so a loop that asks again for each wait allows the full time every round.
pm::Clock::time_point deadline() {
    return pm::Clock::now() + kDeadline;
}

} // namespace

TEST(MessagesTest, SendFromAnotherThreadRunsOnOwnerAndReturnsItsAnswer) {
    // Written by the setup on the owner thread and read here without a lock, which relies on the
    // MessageThread constructor returning only once the setup has run.
    pm::Window window = nullptr;
    std::atomic<pm::ThreadId> handledOn{0};
    pm::MessageThread owner([&] {
        window =
            pm::createWindow([&](pm::Window self, pm::UINT msg, pm::WPARAM w, pm::LPARAM l) -> pm::LRESULT {
                handledOn = pm::currentThreadId();
                if (msg == pm::WM_USER)
                    return static_cast<pm::LRESULT>(w) + l;
                if (msg == pm::WM_USER + 1) // on the owner thread a send is a direct call
                    return pm::sendMessage(self, pm::WM_USER, w, l) * 10;
                return 0;
            });
    });
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(pm::windowThreadId(window), owner.threadId());

    // A second worker, not the test's own thread, sends here, so a send that never returns meets
    // the deadline.
    auto fromWorker =
        std::async(std::launch::async, [&] { return pm::sendMessage(window, pm::WM_USER, 2, 3); });
    EXPECT_EQ(getOrAbort(fromWorker, "send from a worker"), 5);
    EXPECT_EQ(handledOn.load(), owner.threadId());

    // The handler gets 4 and -1, sends them on to itself for 3, and multiplies by 10. If that
    // inner send were queued, the owner would wait for itself.
    EXPECT_EQ(pm::sendMessage(window, pm::WM_USER + 1, 4, -1), 30);
    EXPECT_EQ(pm::sendMessage(nullptr, pm::WM_USER, 1, 1), 0);
}

TEST(MessagesTest, PostReturnsAtOnceAndDeliversInOrder) {
    constexpr int kCount = 100;
    // Keeps the first handler waiting while the posts are made, so the messages pile up behind it
    // and their order is put to the test.
    std::promise<void> gate;
    std::shared_future<void> gateOpen = gate.get_future().share();
    std::promise<void> done;
    auto allHandled = done.get_future();
    std::vector<pm::LPARAM> received; // owner thread only until allHandled

    pm::Window window = nullptr;
    pm::MessageThread owner([&] {
        window = pm::createWindow([&](pm::Window, pm::UINT msg, pm::WPARAM, pm::LPARAM l) -> pm::LRESULT {
            if (msg == pm::WM_USER) {
                // The first message holds the owner until every post has returned: a post that
                // waited for its handler would never return.
                if (received.empty() && gateOpen.wait_for(kDeadline) != std::future_status::ready)
                    std::abort();
                received.push_back(l);
            } else if (msg == pm::WM_APP) {
                // Posted last, so with delivery in order it also tells that the numbered messages
                // are through. Fulfilling the promise hands received over to the test thread,
                // which may read it after the wait.
                done.set_value();
            }
            return 0;
        });
    });

    for (int i = 0; i < kCount; ++i)
        ASSERT_TRUE(pm::postMessage(window, pm::WM_USER, 0, i));
    ASSERT_TRUE(pm::postMessage(window, pm::WM_APP, 0, 0));
    gate.set_value();
    getOrAbort(allHandled, "posted messages");

    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(received[i], i);
}

// A sender waiting on a window whose thread goes away, or destroys it, gets 0 instead of hanging.
class OwnerGoesAway : public testing::TestWithParam<bool> {};

// The two cases differ in what ends the wait. With false the owner thread returns with the send
// still queued. With true it destroys the window and then stays alive until released, so the
// sender's 0 must come from the destruction and not from the thread's end.
TEST_P(OwnerGoesAway, PendingSendReturnsZero) {
    const bool destroyOnly = GetParam();
    std::promise<pm::Window> created;
    auto windowReady = created.get_future();
    std::promise<void> release;
    auto released = release.get_future();
    std::vector<pm::UINT> handled; // owner thread only until joined

    std::thread owner([&] {
        const pm::Window mine =
            pm::createWindow([&](pm::Window, pm::UINT msg, pm::WPARAM, pm::LPARAM) -> pm::LRESULT {
                // The handler would answer 99, so a 0 at the sender shows that the message was
                // never handled.
                handled.push_back(msg);
                return 99;
            });
        created.set_value(mine);
        // Wait until the send is queued, but never answer it.
        if (!pm::waitMessage(deadline()))
            std::abort();
        if (destroyOnly) {
            pm::destroyWindow(mine);
            if (released.wait_for(kDeadline) != std::future_status::ready)
                std::abort();
        }
    });
    const pm::Window window = getOrAbort(windowReady, "window creation");
    // The owner is still waiting for its first message, so the window is alive and the refusal is
    // due to the calling thread alone. The send below needs the window unharmed.
    EXPECT_FALSE(pm::destroyWindow(window)) << "only the owner thread destroys a window";

    auto send = std::async(std::launch::async, [&] { return pm::sendMessage(window, pm::WM_USER, 0, 0); });
    EXPECT_EQ(getOrAbort(send, "send to a vanishing window"), 0);

    // The answer of 0 came because the window went away, so from here its handle must be refused
    // by each call, without waiting.
    EXPECT_FALSE(pm::isWindow(window));
    EXPECT_FALSE(pm::postMessage(window, pm::WM_USER, 0, 0));
    EXPECT_EQ(pm::sendMessage(window, pm::WM_USER, 0, 0), 0);
    EXPECT_EQ(pm::setTimer(window, 1, 10ms), 0u);

    release.set_value();
    owner.join();
    // Read only after the join. An explicit destroy calls the handler with WM_DESTROY; the end of
    // the thread calls it with nothing, and WM_USER arrives in neither case.
    EXPECT_EQ(handled, destroyOnly ? std::vector<pm::UINT>{pm::WM_DESTROY} : std::vector<pm::UINT>{});
}

INSTANTIATE_TEST_SUITE_P(MessagesTest, OwnerGoesAway, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WindowDestroyed" : "ThreadEnds"; });

TEST(MessagesTest, DestroyedWindowLosesItsQueuedMessages) {
    int delivered = 0;
    pm::Window window =
        pm::createWindow([&](pm::Window, pm::UINT msg, pm::WPARAM, pm::LPARAM) -> pm::LRESULT {
            delivered += msg == pm::WM_USER;
            return 0;
        });
    // Both the post and the timer are pending before the window goes, so there is something for
    // the destruction to remove.
    ASSERT_TRUE(pm::postMessage(window, pm::WM_USER, 0, 0));
    ASSERT_NE(pm::setTimer(window, 3, 10ms), 0u);
    pm::UniqueWindow owned(window);
    owned.reset();

    // Gives getMessage something to return, as it would otherwise wait on an empty queue. A
    // surviving WM_USER, posted earlier, would come out first.
    ASSERT_TRUE(pm::postThreadMessage(pm::currentThreadId(), pm::WM_APP, 0, 0));
    pm::Message message;
    ASSERT_TRUE(pm::getMessage(&message));
    EXPECT_EQ(message.message, pm::WM_APP) << "the destroyed window's post and timer are gone";
    EXPECT_EQ(delivered, 0);
    // A message copied out earlier can still name the window; dispatching it answers 0.
    EXPECT_EQ(pm::dispatchMessage(pm::Message{window, pm::WM_USER, 0, 0}), 0);
}

TEST(MessagesTest, ThreadsSendingToEachOtherDoNotDeadlock) {
    // A handler that sends back to the thread still waiting for it.
    pm::Window back = nullptr;
    pm::Window forth = nullptr;
    // The value goes out and back: 5 is sent to forth, whose handler sends it to back. The thread
    // that owns back is still inside its own send and must answer from there with 1005, and forth
    // adds 1, which makes 1006.
    pm::MessageThread other([&] {
        forth = pm::createWindow([&](pm::Window, pm::UINT, pm::WPARAM w, pm::LPARAM) -> pm::LRESULT {
            return pm::sendMessage(back, pm::WM_USER, w, 0) + 1;
        });
    });
    auto nested = std::async(std::launch::async, [&] {
        pm::UniqueWindow mine(pm::createWindow(
            [](pm::Window, pm::UINT, pm::WPARAM w, pm::LPARAM) -> pm::LRESULT { return 1000 + w; }));
        // Must be set before the send, since the handler on the other thread reads it.
        back = mine.get();
        return pm::sendMessage(forth, pm::WM_USER, 5, 0);
    });
    EXPECT_EQ(getOrAbort(nested, "nested send"), 1006);

    // Two threads sending to each other at the same moment.
    std::barrier meet(2);
    pm::Window windows[2] = {};
    auto peer = [&](int self) {
        pm::UniqueWindow mine(pm::createWindow(
            [self](pm::Window, pm::UINT, pm::WPARAM, pm::LPARAM) -> pm::LRESULT { return 10 + self; }));
        windows[self] = mine.get();
        // Both handles must be stored before either side reads the other's.
        meet.arrive_and_wait();
        const pm::LRESULT answer = pm::sendMessage(windows[1 - self], pm::WM_USER, 0, 0);
        // Stay until the other side has its answer too.
        meet.arrive_and_wait();
        return answer;
    };
    auto first = std::async(std::launch::async, peer, 0);
    auto second = std::async(std::launch::async, peer, 1);
    // Each window answers 10 plus its own index, so each side gets the other's number: side 0 gets
    // 11 and side 1 gets 10.
    EXPECT_EQ(getOrAbort(first, "first of two crossing sends"), 11);
    EXPECT_EQ(getOrAbort(second, "second of two crossing sends"), 10);
}

TEST(MessagesTest, TimerRepeatsUntilKilled) {
    int fastTicks = 0;
    bool slowTick = false;
    // Stays -1 until the slow timer fires, so a count that was never taken cannot pass for 3.
    int fastTicksAtSlowTick = -1;
    pm::UniqueWindow window(
        pm::createWindow([&](pm::Window self, pm::UINT msg, pm::WPARAM id, pm::LPARAM) -> pm::LRESULT {
            if (msg != pm::WM_TIMER)
                return 0;
            // The first two ticks only count. The third kills the timer from within its own
            // handler, and the second kill returns false because the timer is gone by then.
            if (id == 7 && ++fastTicks == 3) {
                EXPECT_TRUE(pm::killTimer(self, 7));
                EXPECT_FALSE(pm::killTimer(self, 7));
                // Had the fast timer survived, it would come again long before this one.
                pm::setTimer(self, 8, 100ms);
            } else if (id == 8) {
                slowTick = true;
                fastTicksAtSlowTick = fastTicks;
                pm::killTimer(self, 8);
            }
            return 0;
        }));
    ASSERT_EQ(pm::setTimer(window.get(), 7, 10ms), 7u);

    // Waits with a deadline and then peeks, because getMessage has no time limit and would hang on
    // a timer that never fires.
    while (!slowTick) {
        ASSERT_TRUE(pm::waitMessage(deadline())) << "timer did not fire";
        pm::Message message;
        if (pm::peekMessage(&message)) {
            EXPECT_EQ(message.window, window.get());
            pm::dispatchMessage(message);
        }
    }
    EXPECT_EQ(fastTicksAtSlowTick, 3);
    pm::Message message;
    EXPECT_FALSE(pm::peekMessage(&message)) << "no timer left";
}

TEST(MessagesTest, GetMessageWakesOnPostAndEndsOnQuit) {
    std::promise<pm::ThreadId> started;
    auto threadReady = started.get_future();
    auto loop = std::async(std::launch::async, [&] {
        // The id is given out before the loop starts, so the posts may come first and have to be
        // kept until getMessage asks for them.
        started.set_value(pm::currentThreadId());
        std::vector<pm::Message> seen;
        pm::Message message;
        while (pm::getMessage(&message)) {
            seen.push_back(message);
            if (message.message == pm::WM_APP + 1)
                pm::postQuitMessage(static_cast<int>(message.wParam));
        }
        // getMessage returns false for the quit message but still fills it in, so it is added here
        // as the third entry, with the exit code 5 in wParam.
        seen.push_back(message);
        return seen;
    });
    const pm::ThreadId thread = getOrAbort(threadReady, "thread start");
    ASSERT_TRUE(pm::postThreadMessage(thread, pm::WM_APP, 1, 2));
    ASSERT_TRUE(pm::postThreadMessage(thread, pm::WM_APP + 1, 5, 0));

    const auto seen = getOrAbort(loop, "message loop");
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, pm::WM_APP);
    EXPECT_EQ(seen[0].wParam, 1u);
    EXPECT_EQ(seen[0].lParam, 2);
    EXPECT_EQ(seen[2].message, pm::WM_QUIT);
    EXPECT_EQ(seen[2].wParam, 5u);
    EXPECT_FALSE(pm::postThreadMessage(thread, pm::WM_APP, 0, 0)) << "the thread has ended";
}

TEST(MessagesTest, PeekMessageDoesNotWait) {
    pm::Message message;
    EXPECT_FALSE(pm::peekMessage(&message));
    // The deadline has already come, so this only asks whether something is queued.
    EXPECT_FALSE(pm::waitMessage(pm::Clock::now()));
    ASSERT_TRUE(pm::postThreadMessage(pm::currentThreadId(), pm::WM_APP, 9, 0));
    // With false the message stays in the queue, so the next call finds it again and takes it out.
    // The last peek shows that it was there only once.
    ASSERT_TRUE(pm::peekMessage(&message, false));
    ASSERT_TRUE(pm::peekMessage(&message, true));
    EXPECT_EQ(message.wParam, 9u);
    EXPECT_FALSE(pm::peekMessage(&message));
}

TEST(MessagesTest, HandlerFailures) {
    pm::Window window = nullptr;
    // Fulfilled by the teardown, the second function given to MessageThread, which runs on the
    // owner's side when its loop ends.
    std::promise<pm::Window> torn;
    auto teardownRan = torn.get_future();
    auto owner = std::make_unique<pm::MessageThread>(
        [&] {
            window = pm::createWindow([](pm::Window, pm::UINT msg, pm::WPARAM, pm::LPARAM) -> pm::LRESULT {
                if (msg == pm::WM_USER)
                    throw std::runtime_error("handler failed");
                return 1;
            });
        },
        [&] { torn.set_value(window); });

    EXPECT_THROW(pm::sendMessage(window, pm::WM_USER, 0, 0), std::runtime_error) << "rethrown to the sender";
    EXPECT_EQ(pm::sendMessage(window, pm::WM_USER + 1, 0, 0), 1) << "the owner goes on";

    // A posted message's failure has no sender: it ends the loop and stop() reports it.
    ASSERT_TRUE(pm::postMessage(window, pm::WM_USER, 0, 0));
    // Waits for the teardown before stop() is called, which shows that the failed handler ended
    // the loop by itself.
    EXPECT_EQ(getOrAbort(teardownRan, "teardown"), window);
    // The failure is reported once: this call throws it, and the later one returns quietly.
    EXPECT_THROW(owner->stop(), std::runtime_error);
    EXPECT_FALSE(pm::isWindow(window));
    EXPECT_NO_THROW(owner->stop());

    // A failing setup throws out of the constructor, so the caller never holds a thread without
    // its window.
    EXPECT_THROW(pm::MessageThread([] { throw std::logic_error("setup failed"); }), std::logic_error);
}

// A driver standing in for a UI toolkit's loop: wake() only raises a flag.
class FlagDriver : public pm::QueueDriver {
public:
    void wake() noexcept override {
        std::lock_guard lock(m_mutex);
        // The flag stays up until a wait takes it, so a wake that comes while the loop is pumping
        // is not lost and makes the next wait return at once.
        m_woken = true;
        m_condition.notify_one();
    }
    // False when neither a wake nor the time comes before the deadline.
    bool waitUntil(std::optional<pm::Clock::time_point> timer, pm::Clock::time_point deadline) {
        std::unique_lock lock(m_mutex);
        const auto until = timer ? std::min(*timer, deadline) : deadline;
        m_condition.wait_until(lock, until, [&] { return m_woken; });
        // Tells the reasons for waking apart: a raised flag or a due timer means there is work,
        // while the bare deadline gives false and ends the loop.
        const bool result = m_woken || (timer && pm::Clock::now() >= *timer);
        // Cleared under the same lock before pumping, so several wakes become one pump and a later
        // one starts another.
        m_woken = false;
        return result;
    }

private:
    // Guards m_woken, which the waking thread and the loop's thread share.
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_woken = false;
};

TEST(MessagesTest, DriverIsWokenAndPumpDispatches) {
    struct Seen {
        pm::UINT message;
        // The number of the pump that was running when the message was handled, 0 for one handled
        // before the first.
        int pump;
    };
    std::promise<pm::Window> created;
    auto windowReady = created.get_future();
    auto gui = std::async(std::launch::async, [&] {
        FlagDriver driver;
        // Installed before the window exists, so the first post from the test thread already wakes
        // this loop.
        pm::installQueueDriver(&driver);
        int pump = 0;
        std::vector<Seen> seen;
        // Declared after seen and pump, so the window is destroyed before them and a handler
        // called on its way out still finds them alive.
        pm::UniqueWindow window(
            pm::createWindow([&](pm::Window self, pm::UINT msg, pm::WPARAM, pm::LPARAM) -> pm::LRESULT {
                seen.push_back({msg, pump});
                if (msg == pm::WM_USER + 1)
                    pm::postMessage(self, pm::WM_USER + 2, 0, 0);
                if (msg == pm::WM_USER + 3)
                    pm::setTimer(self, 9, 10ms);
                if (msg == pm::WM_TIMER) {
                    pm::killTimer(self, 9);
                    pm::postQuitMessage(6);
                }
                return 42;
            }));
        created.set_value(window.get());
        // The toolkit's loop: pump on every wake and when the queue's next timer is due.
        std::optional<pm::Clock::time_point> timer;
        int exitCode = -1;
        const auto end = deadline();
        while (driver.waitUntil(timer, end)) {
            ++pump;
            const pm::PumpResult result = pm::pumpMessages();
            if (result.quit) {
                exitCode = result.exitCode;
                break;
            }
            // Taken anew after each pump, as handlers may have set or killed timers. Without it
            // the loop would sleep past the 10 ms timer, for which no wake need come.
            timer = result.nextTimer;
        }
        // The driver is a local of this task, so the queue has to let go of it before it is
        // destroyed.
        pm::installQueueDriver(nullptr);
        return std::make_pair(seen, exitCode);
    });
    const pm::Window window = getOrAbort(windowReady, "window creation");
    ASSERT_TRUE(pm::postMessage(window, pm::WM_USER, 0, 0));
    EXPECT_EQ(pm::sendMessage(window, pm::WM_USER + 4, 0, 0), 42);
    ASSERT_TRUE(pm::postMessage(window, pm::WM_USER + 1, 0, 0));
    // Comes last because its handler starts the timer whose tick posts the quit. The 42 shows that
    // a send is answered from within a pump too.
    EXPECT_EQ(pm::sendMessage(window, pm::WM_USER + 3, 0, 0), 42);

    const auto [dispatched, exitCode] = getOrAbort(gui, "driven loop");
    const auto& seen = dispatched;
    EXPECT_EQ(exitCode, 6);
    // Returns the pump of the first match. A missing message records a failure and gives -1, which
    // also fails the checks for a pump above 0.
    auto pumpOf = [&](pm::UINT message) {
        for (const Seen& s : seen)
            if (s.message == message)
                return s.pump;
        ADD_FAILURE() << "message " << message << " not dispatched";
        return -1;
    };
    EXPECT_GT(pumpOf(pm::WM_USER), 0);
    EXPECT_GT(pumpOf(pm::WM_USER + 2), pumpOf(pm::WM_USER + 1)) << "a handler's post waits for the next pump";
    EXPECT_GT(pumpOf(pm::WM_TIMER), 0);
}
