/*
 * Checks when the process-wide exception logger picks up its sink. Each scenario runs inside a
 * child process and reports through its exit code, because a failed expectation in the child would
 * not reach the parent's results.
 */
#include "utilities/HVXExceptionLogger.h"

#include "utilities/HVXException.h"
#include "utilities/IAppExceptionLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

namespace {

using namespace HVXCMN;

// Counts just the exceptions carrying the text these tests log, so another one passing through
// would not disturb the result.
class CountingSink : public IAppExceptionLogger {
public:
    void logException(const HVXException& exception) override {
        if (std::string(exception.what()) == "worker failed")
            ++m_count;
    }
    std::atomic<int> m_count = 0;
};

// The logger takes the sink over once per process, so each scenario runs in a fresh process.
class HVXExceptionLoggerTest : public ::testing::Test {
protected:
    // The "threadsafe" style starts the test program anew for the child instead of only forking
    // it, so the child inherits no logger made earlier.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(HVXExceptionLoggerTest, SinkInstalledFirstReceivesAndKeepsItsPlace) {
    EXPECT_EXIT(
        {
            auto first = std::make_shared<CountingSink>();
            auto second = std::make_shared<CountingSink>();
            InitializeAppExcptnLogger(first);
            InitializeAppExcptnLogger(second);
            GetExceptionLogger().logException(HVXResourceException("worker failed"));
            std::exit(first->m_count == 1 && second->m_count == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HVXExceptionLoggerTest, SinkInstalledAfterTheLoggerExistsReceivesNothing) {
    // The first call creates the logger while no sink is installed, so the later installation
    // comes too late and the count must stay 0.
    EXPECT_EXIT(
        {
            // Without a sink, logging does nothing.
            GetExceptionLogger().logException(HVXResourceException("worker failed"));
            auto late = std::make_shared<CountingSink>();
            InitializeAppExcptnLogger(late);
            GetExceptionLogger().logException(HVXResourceException("worker failed"));
            std::exit(late->m_count == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(HVXExceptionLoggerTest, ConcurrentFirstCallsGetOneLogger) {
    EXPECT_EXIT(
        {
            constexpr int kThreads = 8;
            std::vector<HVXExceptionLogger*> seen(kThreads);
            std::latch start(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] {
                    // The latch holds the threads until all eight have arrived, which makes their
                    // first calls overlap as closely as possible.
                    start.arrive_and_wait();
                    seen[i] = &GetExceptionLogger();
                });
            for (std::thread& t : threads)
                t.join();
            for (HVXExceptionLogger* logger : seen) {
                // Comparing addresses shows whether two threads were given different loggers.
                if (logger != seen[0])
                    std::exit(1);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
