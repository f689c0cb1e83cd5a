/*
 * Checks the exception family: catching by the common base, the attached error information, the
 * choice of user message, copying, and travel between threads. Exceptions are thrown with
 * BOOST_THROW_EXCEPTION, which adds the file and line. The nested cause is held as a
 * boost::exception_ptr and read back by rethrowing it.
 */
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <boost/exception/detail/exception_ptr.hpp>

#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace HVXCMN;

// The concrete type is the template argument, so one table of functions can throw each member with
// the same code and level attached.
template <class E> void raise(const std::string& text) {
    BOOST_THROW_EXCEPTION(E(text) << tagErrorCode(7) << tagExceptionLevel(HVXLevel2));
}

TEST(HVXExceptionTest, EveryMemberIsCaughtAsTheFamilyWithItsText) {
    const std::function<void(const std::string&)> raisers[] = {
        raise<HVXArchiveException>,    raise<HVXResourceException>,        raise<HVXHardwareException>,
        raise<HVXConversionException>, raise<HVXInvalidArgumentException>,
    };
    for (const auto& raiser : raisers) {
        try {
            raiser("technical text");
            ADD_FAILURE() << "no exception";
        } catch (const HVXException& e) {
            EXPECT_STREQ(e.what(), "technical text");
            // A missing piece of information yields a null pointer, so this must stop the test
            // before the next line reads through it.
            ASSERT_NE(boost::get_error_info<tagErrorCode>(e), nullptr);
            EXPECT_EQ(*boost::get_error_info<tagErrorCode>(e), 7u);
            EXPECT_EQ(*boost::get_error_info<tagExceptionLevel>(e), HVXLevel2);
            // The throw site travels with the exception.
            ASSERT_NE(boost::get_error_info<boost::throw_file>(e), nullptr);
            // The recorded file may carry a directory in front, depending on how the compiler was
            // called, so the name is searched for and not compared.
            EXPECT_NE(std::string(*boost::get_error_info<boost::throw_file>(e)).find("HVXExceptionTest.cpp"),
                      std::string::npos);
            EXPECT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
        }
    }
}

TEST(HVXExceptionTest, UserMessageFallsBackToTheTechnicalText) {
    // The byte 0xB0 must become the character of the same value, U+00B0. It is no valid UTF-8 by
    // itself.
    HVXResourceException plain("mutex \xB0 failed");
    EXPECT_STREQ(plain.getUserMessage(), L"mutex \u00B0 failed");

    // A message that is attached but empty counts as none, and the technical text is shown
    // instead.
    HVXResourceException empty("no message");
    empty << tagUserMessage(L"");
    EXPECT_STREQ(empty.getUserMessage(), L"no message");

    HVXResourceException withMessage("technical");
    withMessage << tagUserMessage(L"\u041F\u043E\u0440\u0442");
    EXPECT_STREQ(withMessage.getUserMessage(), L"\u041F\u043E\u0440\u0442");
    EXPECT_STREQ(withMessage.what(), "technical");
}

// The logger's sinks and the catching thread read one exception at once: each reader gets the
// whole text, and what it got stays valid after the others are done.
TEST(HVXExceptionTest, UserMessageIsSafeFromManyThreadsAtOnce) {
    const std::string text = "ActionThread::run() : unable to acquire mutex";
    // New exceptions in each round let the first request for a message be raced again; a single
    // pair would be raced once only.
    for (int round = 0; round < 200; ++round) {
        HVXResourceException plain(text);
        HVXResourceException withMessage(text);
        withMessage << tagUserMessage(L"COM3 : the port cannot be written to");
        const HVXException* exceptions[] = {&plain, &withMessage};
        std::vector<const wchar_t*> seen(8);
        std::vector<std::thread> readers;
        // Even slots read the plain exception and odd ones the one with a message. Each thread
        // writes just its own slot, and i is captured by value because the loop moves on while the
        // thread runs.
        for (std::size_t i = 0; i < seen.size(); ++i)
            readers.emplace_back([&, i] { seen[i] = exceptions[i % 2]->getUserMessage(); });
        for (auto& reader : readers)
            reader.join();
        for (std::size_t i = 0; i < seen.size(); ++i) {
            // This compares pointers, not texts: readers of one exception must be given the same
            // stored text.
            ASSERT_EQ(seen[i], seen[i % 2]) << "round " << round;
            ASSERT_STREQ(seen[i], i % 2 ? L"COM3 : the port cannot be written to"
                                        : L"ActionThread::run() : unable to acquire mutex");
        }
    }
}

TEST(HVXExceptionTest, CopyKeepsTimeTextAndInformation) {
    HVXConversionException original("bad baud rate");
    original << tagUserMessage(L"COM1 : bad baud rate");
    const HVXConversionException copy(original);
    EXPECT_EQ(copy.getTime(), original.getTime());
    // Two unset times could also be equal, so the time must be a real one as well.
    EXPECT_FALSE(copy.getTime().is_special());
    EXPECT_STREQ(copy.what(), "bad baud rate");
    EXPECT_STREQ(copy.getUserMessage(), L"COM1 : bad baud rate");
}

TEST(HVXExceptionTest, TravelsBetweenThreadsWithTheNestedCause) {
    boost::exception_ptr caught;
    std::thread worker([&caught] {
        try {
            try {
                throw std::runtime_error("socket closed");
            } catch (...) {
                // The cause is captured while its handler is still running, since
                // boost::current_exception() has nothing to give outside one. The outer handler
                // then stops the new exception from leaving the thread, which would end the
                // program.
                BOOST_THROW_EXCEPTION(HVXHardwareException("COM1 : write failed")
                                      << tagNestedException(boost::current_exception())
                                      << tagUserMessage(L"COM1 : write failed"));
            }
        } catch (...) {
            caught = boost::current_exception();
        }
    });
    // The join makes the worker's assignment to caught complete and visible before it is read
    // here.
    worker.join();

    ASSERT_TRUE(caught);
    try {
        boost::rethrow_exception(caught);
    } catch (const HVXHardwareException& e) {
        EXPECT_STREQ(e.what(), "COM1 : write failed");
        EXPECT_STREQ(e.getUserMessage(), L"COM1 : write failed");
        const boost::exception_ptr* nested = boost::get_error_info<tagNestedException>(e);
        ASSERT_NE(nested, nullptr);
        try {
            boost::rethrow_exception(*nested);
        } catch (const std::runtime_error& cause) {
            EXPECT_STREQ(cause.what(), "socket closed");
        }
    }
}

} // namespace
