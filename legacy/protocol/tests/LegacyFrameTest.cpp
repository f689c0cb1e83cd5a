/*
 * Pins down the frame parser, the reply readers and the text lookups with literal frames and
 * codes. Frames go through ParseReplyFrame first, so the reader tests also cover the parser. The
 * text tests compare whole strings, so they depend on the string table and on the language in
 * force. One test switches that language for each case and resets the override at its end.
 */
#include "legacy/protocol/LegacyFrame.h"
#include "legacy/protocol/LegacyTexts.h"
#include "platform/system/Resources.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

namespace LX_41 {
namespace {

// 18 bytes, the record length of kTlx41Status: five 16-bit fields at 0 to 9, single bytes at 10 to
// 15, and the code letters 0x53 0x54 ("ST") at 16. The two bytes of the checked words differ, so a
// swap shows up.
const std::wstring kStatusData = L"0102" L"0FA0" L"0FA1" L"1234" L"0000" L"82" L"03" L"00" L"FF" L"40" L"00" L"5354";

TEST(LegacyFrameTest, StatusReplyOfARealAndOfTheSimulatedInstrument) {
    const ReplyPacket reply = ParseReplyFrame(L"-3QST" + kStatusData + L"\r", L'3');
    EXPECT_EQ(reply.Code(), L"ST");
    const auto real = StatusFromReply(reply, false);
    ASSERT_TRUE(real);
    EXPECT_EQ((*real)[0], 0x01);
    EXPECT_EQ((*real)[2], 0x0F);
    EXPECT_EQ((*real)[10], 0x82);
    EXPECT_EQ((*real)[16], 'S');
    const auto simulated = StatusFromReply(reply, true);
    ASSERT_TRUE(simulated);
    EXPECT_EQ((*simulated)[0], 0x02); // pairs swapped: low byte first
    // Byte 10 holds the flags, a single byte, and so keeps its place while the words around it are
    // swapped.
    EXPECT_EQ((*simulated)[10], 0x82);
    EXPECT_EQ((*simulated)[16], 'T');

    // A real instrument's status must hold 18 bytes; the simulated one's is read as far as it goes.
    const ReplyPacket shortReply = ParseReplyFrame(L"-3QST0102\r", L'3');
    EXPECT_FALSE(StatusFromReply(shortReply, false));
    const auto partial = StatusFromReply(shortReply, true);
    ASSERT_TRUE(partial);
    EXPECT_EQ((*partial)[0], 0x02);
    // Only two data bytes were sent; the rest of the record is filled with 0.
    EXPECT_EQ((*partial)[15], 0);
}

TEST(LegacyFrameTest, FramesThatAreRefused) {
    // Each frame breaks one rule and is otherwise well formed, so a throw points to that rule. The
    // 50 zeros make 25 data items, which with the three echo characters is one more than the 27
    // allowed.
    const std::wstring refused[] = {
        L"-3QST0a\r",                    // lower-case hex digit
        L"-3QST0:\r",                    // ":" is no hex digit
        L"-4QST00\r",                    // another address
        L"-3QST" + std::wstring(50, L'0') + L"\r", // 28 items
        L"-3QST00",                      // no carriage return
    };
    for (const auto& frame : refused) {
        SCOPED_TRACE(std::string(frame.begin(), frame.end()));
        EXPECT_THROW(ParseReplyFrame(frame, L'3'), HVXCMN::HVXException);
    }
    // The shortest frame that is accepted: start, address and end, with neither echo nor data.
    EXPECT_EQ(ParseReplyFrame(L"-3\r", L'3').items.size(), 0u);
}

TEST(LegacyFrameTest, ModelReplyAndFirmwareVersion) {
    // S and L stand where D and H would set the two options, and the blanks at the end test the
    // trimming of the serial number.
    const ReplyPacket reply = ParseReplyFrame(L"-3QMTLX41SL01.03AB12  \r", L'3');
    const ModelInfo info = ParseModelText(ModelText(L'3', reply));
    EXPECT_EQ(info.model, L"LX41");
    EXPECT_FALSE(info.dualSolvent);
    EXPECT_FALSE(info.highTemperature);
    EXPECT_EQ(info.firmwareVersion, L"01.03");
    EXPECT_EQ(info.serialNumber, L"AB12");
    EXPECT_EQ(ParseModelText(L"3QMTLX41D").firmwareVersion, L""); // read only as far as it goes
    EXPECT_EQ(FirmwareHundredths(L"01.02"), 102);
    EXPECT_EQ(FirmwareHundredths(L"xx"), 0);
    EXPECT_EQ(SelfTestWord(ParseReplyFrame(L"-3QTR0181\r", L'3')), 0x0181);
    // The length is given because the first byte is 0, which would otherwise end the string at
    // once.
    EXPECT_EQ(HexEncode(std::string("\x00\x7F\xAB", 3)), L"007FAB");
}

TEST(LegacyFrameTest, ErrorAndStatusTexts) {
    EXPECT_EQ(GetErrorText(0), L"");
    // 0x49 has bit 6 set and index 9, so it reads entry 9 of the tube table.
    EXPECT_EQ(GetErrorText(0x49), L"Tube already in use");
    EXPECT_EQ(GetErrorText(0x6D), L""); // tube table entry 13 has no text
    EXPECT_EQ(GetErrorText(0xE3), L"RTD is open");
    EXPECT_EQ(GetErrorText(0x86), L"Invalid Command was received by the instrument");
    // Index 7 lies just past the seven system entries, while 0x05 below has no class bit at all;
    // both reach the fallback text.
    EXPECT_EQ(GetErrorText(0xE7), L"An invalid error code was received from the instrument (0xe7).");
    EXPECT_EQ(GetErrorText(0x05), L"An invalid error code was received from the instrument (0x5).");
    EXPECT_TRUE(IsSystemError(0xE7));
    EXPECT_FALSE(IsSystemError(0x86));
    EXPECT_EQ(FormatBitNames(0x02, false), L"Ready\n");
    EXPECT_EQ(FormatBitNames(0x00, false), L"Not Ready\n");
    EXPECT_EQ(FormatBitNames(0x41, false), L"Not Ready\nLocal Mode\nFAULT\n");
    EXPECT_EQ(FormatBitNames(0x41, true), L"Sleeping\n");
    // The high byte 01 is ignored, and the placeholder is still in the text at this stage.
    EXPECT_EQ(GetTubeStateText(0x0103), L"Using Bulb 1 - (%d)");
    EXPECT_EQ(GetTubeStateText(23), L"Tray is delayed");
    EXPECT_EQ(GetTubeStateText(24), L"Invalid Status");
}

TEST(LegacyFrameTest, TubeStateTextsAsShownWithAndWithoutADeterminationNumber) {
    struct Case {
        const char* language;
        unsigned code;
        int determination;
        const wchar_t* shown;
    };
    // Covers texts with and without a placeholder, each with and without a number. Determination 0
    // is a real number and is shown; only values below 0 remove the placeholder.
    for (const Case& c : {Case{"en", 3, 2, L"Using Bulb 1 - (2)"}, Case{"en", 7, -1, L"Wait Bulb 1 Fill"},
                          Case{"en", 10, 0, L"Drop Started - (0)"}, Case{"en", 10, -1, L"Drop Started"},
                          Case{"en", 22, -1, L"Tray is paused"}, Case{"en", 23, 4, L"Tray is delayed"},
                          Case{"en", 0, -1, L"IDLE"}, Case{"ru", 9, -1, L"Термостатирование"},
                          Case{"ru", 4, 1, L"Колба 2 - (1)"}}) {
        SCOPED_TRACE(std::to_string(c.code) + c.language);
        // Set before the text is looked up, because GetTubeStateText loads the string at the time
        // of the call.
        platform::resources::setLanguageOverride(c.language);
        EXPECT_EQ(ShownTubeStateText(GetTubeStateText(c.code), c.determination), c.shown);
    }
    platform::resources::setLanguageOverride("");
}

} // namespace
} // namespace LX_41
