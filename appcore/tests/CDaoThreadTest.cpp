// The thread class is built into this test (see CMakeLists.txt), so that it runs over archives made
// here instead of the library's own.

#include "appcore/database/CArchiveWindow.h"
#include "appcore/database/CDaoThread.h"
#include "appcore/tests/ArchiveTestSupport.h"
#include "platform/system/Resources.h"
#include "viscocommon/ArchiveException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

namespace messages = platform::messages;

// Answers its requests with the number of the request handled so far, and records where and how
// they ran. Request 38401 is posted work that CloseArchive must still see finished.
class CountingArchive final : public CArchiveWindow {
public:
    enum class Failure { none, archive, other };
    explicit CountingArchive(Failure failure = Failure::none) : m_failure(failure) {}

    void OpenArchive() override {
        ++opened;
        if (m_failure == Failure::archive) {
            ExceptionInfo info;
            info.reason = L"archive failed to open";
            throw ArchiveException(info);
        }
        if (m_failure == Failure::other)
            throw std::runtime_error("cannot start");
        CArchiveWindow::OpenArchive();
    }
    void CloseArchive() override { closedAfterPosts = posted.load(); }

    LRESULT request() { return send(kRequest0, nullptr); }
    bool postWork() { return post(kRequest1); }

    std::atomic<int> opened{0};
    std::atomic<int> posted{0};
    int closedAfterPosts = -1;
    std::set<messages::ThreadId> threads; // touched on the database thread only
    int maxConcurrent = 0;

protected:
    void loadTexts() override {}
    LRESULT handleRequest(UINT message, LPARAM) override {
        const int running = ++m_running;
        maxConcurrent = std::max(maxConcurrent, running);
        threads.insert(messages::currentThreadId());
        std::this_thread::yield(); // give a second request every chance to overlap
        --m_running;
        if (message == kRequest1)
            ++posted;
        return ++m_handled;
    }

private:
    Failure m_failure;
    std::atomic<int> m_running{0};
    LRESULT m_handled = 0;
};

class CDaoThreadTest : public ::testing::Test {
protected:
    void SetUp() override { archivetest::TestHome::instance(); }
};

TEST_F(CDaoThreadTest, StartsOnceAndServesFourSendersOneAtATimeOnOneThread) {
    CountingArchive archive;
    CDaoThread thread({&archive});
    EXPECT_FALSE(thread.isReady());
    EXPECT_EQ(archive.request(), 0); // no window before the thread starts

    ASSERT_TRUE(thread.start());
    EXPECT_TRUE(thread.isReady());
    ASSERT_TRUE(thread.start());
    EXPECT_EQ(archive.opened.load(), 1);

    constexpr int kSenders = 4;
    constexpr int kRequests = 200;
    std::atomic<int> unanswered{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s)
        senders.emplace_back([&] {
            for (int i = 0; i < kRequests; ++i)
                if (archive.request() == 0)
                    ++unanswered;
        });
    for (std::thread& sender : senders)
        sender.join();
    EXPECT_EQ(unanswered.load(), 0);
    EXPECT_EQ(archive.request(), kSenders * kRequests + 1);
    EXPECT_EQ(archive.maxConcurrent, 1);
    EXPECT_EQ(archive.threads.size(), 1u);
    EXPECT_EQ(archive.threads.count(messages::currentThreadId()), 0u);
}

TEST_F(CDaoThreadTest, StoppingFinishesPostedWorkFirst) {
    CountingArchive archive;
    {
        CDaoThread thread({&archive});
        ASSERT_TRUE(thread.start());
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(archive.postWork());
        thread.stop();
        EXPECT_FALSE(thread.isReady());
    }
    EXPECT_EQ(archive.closedAfterPosts, 100);
    EXPECT_EQ(archive.request(), 0); // its window went with the thread
}

TEST_F(CDaoThreadTest, AnArchiveThatFailsToOpenIsReportedAndTheOthersStillOpen) {
    archivetest::ReportedErrors reported;
    CountingArchive failing(CountingArchive::Failure::archive);
    CountingArchive working;
    CDaoThread thread({&failing, &working});
    ASSERT_TRUE(thread.start());
    EXPECT_EQ(working.request(), 1);
    EXPECT_EQ(reported.reasons(), std::vector<std::wstring>{L"archive failed to open"});
}

TEST_F(CDaoThreadTest, AThreadThatCannotStartIsReportedAndTriedAgainLater) {
    archivetest::ReportedErrors reported;
    CountingArchive broken(CountingArchive::Failure::other);
    CDaoThread thread({&broken});
    EXPECT_FALSE(thread.start()); // returns instead of waiting for a ready flag that never comes
    EXPECT_FALSE(thread.isReady());
    EXPECT_EQ(reported.reasons(),
              std::vector<std::wstring>{platform::resources::loadString("appcore", 248)});
    EXPECT_FALSE(thread.start());
    EXPECT_EQ(broken.opened.load(), 2);
}

} // namespace
