/*
 * Checks how the exception classes behave when thrown, caught through a base class and asked for
 * their message, and that the ExceptionInfo given to one travels with it.
 */
#include "viscocommon/ActionException.h"
#include "viscocommon/ArchiveException.h"
#include "viscocommon/InvalidException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(CViscoExceptionTest, ErrorMessageNeedsMoreThanSixteenCharacters) {
    const struct {
        unsigned size;
        bool expected;
    } cases[] = {{0, false}, {15, false}, {16, false}, {17, true}, {256, true}};
    const ArchiveException error;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // One character more than the size passed in, so data() is usable for size 0 and a write
        // past the stated size shows up in the refused cases.
        std::wstring buffer(c.size + 1, L'#');
        unsigned help = 99;
        EXPECT_EQ(error.GetErrorMessage(buffer.data(), c.size, &help), c.expected);
        // The text has 15 characters, 16 with its terminator, yet a size of 16 is refused and
        // leaves the buffer untouched; 17 is the first size accepted.
        if (c.expected)
            EXPECT_STREQ(buffer.c_str(), L"CViscoException");
        else
            EXPECT_EQ(buffer, std::wstring(c.size + 1, L'#')); // untouched
    }
    EXPECT_FALSE(error.GetErrorMessage(nullptr, 100));
}

TEST(CViscoExceptionTest, MembersAreCaughtByTheirTypeAndCarryTheirRecord) {
    ExceptionInfo info;
    info.reason = L"disk 'full' \"now\"";
    info.tray = 3;
    try {
        throw ArchiveException(info);
    } catch (const InvalidException&) {
        FAIL() << "caught as the wrong member";
    } catch (const CViscoException& e) {
        // Catching by reference keeps the thrown type, so the cast from the base succeeds.
        EXPECT_NE(dynamic_cast<const ArchiveException*>(&e), nullptr);
        EXPECT_EQ(e.getInfo().reason, info.reason);
        EXPECT_EQ(e.getInfo().tray, 3);
    }
    try {
        throw ActionException();
    } catch (const CException& e) {
        wchar_t buffer[32];
        EXPECT_TRUE(e.GetErrorMessage(buffer, 32));
        EXPECT_STREQ(buffer, L"CViscoException");
    }
}

TEST(CViscoExceptionTest, RecordCanBeChangedInPlace) {
    InvalidException error;
    error.getInfo().level = 2;
    EXPECT_EQ(static_cast<const InvalidException&>(error).getInfo().level, 2);
}

} // namespace
