/*
 * Checks both outcomes of LockOrRaise. A mutex whose lock throws must end in an
 * HVXResourceException that carries the context, level and user message of the described failure;
 * a mutex that locks must come back as an owned lock, with the description never asked for.
 */
#include "utilities/ThreadResourceError.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>

namespace {

using namespace HVXCMN;

// A mutex that cannot be locked, as when the system runs out of a resource.
class FailingMutex {
public:
    void lock() { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }
    // There is nothing to release, since lock() throws every time.
    void unlock() {}
};

// Taken from the library instead of spelled out, because the wording of what() differs between
// standard libraries.
const std::string kFailureText =
    std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what();

TEST(ThreadResourceErrorTest, ALockFailureIsRaisedWithTheContextLevelAndUserMessage) {
    const struct Case {
        ThreadResourceFailure failure;
        // Null stands for the technical text, which the test builds only once the exception is
        // caught.
        const wchar_t* userMessage;
    } cases[] = {
        {{"COM3 : HVXSerialPort::sendOutput() : unable to acquire mutex", HVXLevel2, L"COM3 : no resources"},
         L"COM3 : no resources"},
        {{"ActionThread::WorkerThread() : unable to acquire mutex", HVXLevel1, L"An action thread failed."},
         L"An action thread failed."},
        // Without a user message the user sees the technical text.
        {{"EthernetServer::SetServerSettings() : unable to aquire mutex", HVXLevel0, L""}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure.context);
        FailingMutex mutex;
        try {
            LockOrRaise(mutex, [&] { return c.failure; });
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const HVXResourceException& e) {
            const std::string text =
                c.failure.context + " due to thread_resource_error '" + kFailureText + "'.\n";
            EXPECT_EQ(e.what(), text);
            const HVXExceptionLevel* level = boost::get_error_info<tagExceptionLevel>(e);
            // An ASSERT, because the next check dereferences the pointer.
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(*level, c.failure.level);
            // Widens the text character by character, which is enough for plain ASCII.
            EXPECT_EQ(std::wstring(e.getUserMessage()),
                      c.userMessage ? std::wstring(c.userMessage) : std::wstring(text.begin(), text.end()));
            EXPECT_NE(boost::get_error_info<tagNestedException>(e), nullptr);
        }
    }
}

TEST(ThreadResourceErrorTest, TheFailureIsDescribedOnlyWhenLockingFails) {
    std::mutex mutex;
    int described = 0;
    // Declared after the mutex, so the lock is released before the mutex is destroyed.
    auto lock = LockOrRaise(mutex, [&] {
        ++described;
        return ThreadResourceFailure{};
    });
    EXPECT_TRUE(lock.owns_lock());
    EXPECT_EQ(described, 0);
}

} // namespace
