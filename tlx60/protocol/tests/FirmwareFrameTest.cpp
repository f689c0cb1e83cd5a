/*
 * Checks the text frames exchanged with the firmware, in both directions. A host line is built
 * from address, code and field, while a reply is wrapped and unwrapped with a leading minus, its
 * address and a closing carriage return. Bad parts given to the host formatter raise an
 * invalid-argument exception; a bad reply raises a conversion exception.
 */
#include "tlx60/protocol/FirmwareFrame.h"

#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace TLX60;

TEST(FirmwareFrameTest, HostLineIsSlashAddressCodeFieldAndCarriageReturn) {
    EXPECT_EQ(L"/3CAT012800\r", FormatHostLine(L"3", L"CAT", L"012800"));
    EXPECT_EQ(L"/FQBI\r", FormatHostLine(L"F", L"QBI", L""));
}

// Each row spoils one part of a line that would otherwise be accepted: the address in the first
// four, then the code, then the field. The field must be whole bytes in upper-case hex digits.
TEST(FirmwareFrameTest, HostLineRefusesPartsThatWouldBreakTheFrame) {
    struct Case {
        const wchar_t* address;
        const wchar_t* code;
        const wchar_t* field;
    };
    const Case cases[] = {
        {L"", L"CAB", L"00"},  {L"12", L"CAB", L"00"},  {L"a", L"CAB", L"00"}, {L"\r", L"CAB", L"00"},
        {L"3", L"XAB", L"00"}, {L"3", L"Cab", L"00"},   {L"3", L"CA", L"00"},  {L"3", L"CAB", L"0"},
        {L"3", L"CAB", L"0g"}, {L"3", L"CAB", L"00\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::wstring(c.address) + L"|" + c.code + L"|" + c.field);
        EXPECT_THROW(FormatHostLine(c.address, c.code, c.field), HVXCMN::HVXInvalidArgumentException);
    }
}

TEST(FirmwareFrameTest, ReplyFrameRoundTrips) {
    const std::wstring frame = FormatReplyFrame(L"1", L"QBI0102");
    EXPECT_EQ(L"-1QBI0102\r", frame);
    EXPECT_EQ(L"QBI0102", ParseReplyFrame(frame, L"1", 170));
    // Five digits leave half a byte, so the reply formatter refuses text that the parser would not
    // take back.
    EXPECT_THROW(FormatReplyFrame(L"1", L"QBI012"), HVXCMN::HVXConversionException);
}

TEST(FirmwareFrameTest, MalformedReplyFramesAreRejected) {
    const std::wstring record(168, L'0');
    struct Case {
        const char* name;
        std::wstring frame;
    };
    const Case cases[] = {
        {"empty", L""},
        {"short", L"-1\r"},
        {"code cut short", L"-1QS\r"},
        {"no frame start", L"+1QST00\r"},
        {"wrong address", L"-0QST00\r"},
        {"no carriage return", L"-1QST00"},
        {"second carriage return", L"-1QST00\r\r"},
        {"bad digit", L"-1QST0G\r"},
        {"lower-case digit", L"-1QSTab\r"},
        {"half a byte", L"-1QST000\r"},
        {"not a reply code", L"-1XST00\r"},
        {"longer than the bound", L"-1QST" + record + L"00\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ParseReplyFrame(c.frame, L"1", 170), HVXCMN::HVXConversionException);
    }
}

// The bound of 170 admits 171 characters. Three letters plus whole bytes always give an odd
// length, so the next possible reply has 173 and is refused.
TEST(FirmwareFrameTest, LongestReplyIsTheExpectedLengthPlusOne) {
    // "QST" and 168 digits: 171 characters, the status record of later firmware.
    const std::wstring longest = L"QST" + std::wstring(168, L'A');
    EXPECT_EQ(longest, ParseReplyFrame(L"-1" + longest + L"\r", L"1", 170));
    EXPECT_THROW(ParseReplyFrame(L"-1" + longest + L"AB\r", L"1", 170), HVXCMN::HVXConversionException);
}

// Text that is too short or does not begin with Q gives an empty code, not an exception. A code
// without any field after it still counts.
TEST(FirmwareFrameTest, ReplyCodeIsTheTwoLettersAfterQ) {
    EXPECT_EQ(L"ST", ReplyCode(L"QST00"));
    EXPECT_EQ(L"LS", ReplyCode(L"QLS"));
    EXPECT_EQ(L"", ReplyCode(L"QS"));
    EXPECT_EQ(L"", ReplyCode(L"XST"));
}

} // namespace
