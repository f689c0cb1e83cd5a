// MiniLX reply frames, status layouts, texts and command payloads.

#include "legacy/protocol/LegacyFrame.h"
#include "minilx/driver/MiniLXPayloads.h"
#include "minilx/protocol/MiniLXFrame.h"
#include "minilx/protocol/MiniLXReplyFrameRule.h"
#include "minilx/protocol/MiniLXTexts.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

namespace MINI_LX {
namespace {

std::wstring hex(const std::string& bytes) { return LX_41::HexEncode(bytes); }
std::wstring frame(const std::wstring& body) { return L"-1" + body + L"\r"; }

TEST(MiniLXFrameTest, TheLongestReplyFitsAndMalformedFramesAreRefused) {
    std::string entries;
    // Flags are 1 throughout and the index runs from 1 to 136, so the last entry packs to 0x8801
    // and shows that a byte above 0x7F is not sign-extended.
    for (int i = 0; i < 136; ++i)
        entries += {char(i + 1), char(1)};
    const ReplyPacket ls = ParseReply(frame(L"QLS" + hex(entries)), L'1');
    const TrainingTable table = TrainingFromReply(ls, false);
    EXPECT_EQ(table[0], 0x0101);
    EXPECT_EQ(table[135], 0x8801);
    // Entry 0 has 1 in both bytes, so swapping index and flags leaves it unchanged.
    EXPECT_EQ(TrainingFromReply(ls, true)[0], 0x0101);
    EXPECT_EQ(MiniLXReplyFrameRule().replyText(frame(L"QTR0102"), L"1", 0), L"QTR0102");
    // Refused in turn: a lower-case hex digit, a non-hex letter, another address, and 282 data
    // bytes against the limit of 281 items.
    for (const std::wstring& bad : {frame(L"QST0a"), frame(L"QSTG0"), std::wstring(L"-2QST00\r"),
                                    frame(L"QLS" + hex(entries + std::string(10, 'x')))})
        EXPECT_THROW(ParseReply(bad, L'1'), HVXCMN::HVXException);
}

TEST(MiniLXFrameTest, StatusLengthsByFirmwareAndTheSimulatedByteOrder) {
    const auto status = [](std::size_t bytes) { return ParseReply(frame(L"QST" + hex(std::string(bytes, '\x01'))), L'1'); };
    // 205 and 206 sit on either side of the firmware boundary, and each length is refused on the
    // wrong side.
    EXPECT_FALSE(StatusFromReply(status(27), false, 205));
    EXPECT_TRUE(StatusFromReply(status(25), false, 205));
    EXPECT_FALSE(StatusFromReply(status(25), false, 206));
    EXPECT_TRUE(StatusFromReply(status(27), false, 206));
    // Status byte 10 belongs to the absent high word; byte 12 comes from data byte 10.
    const auto old = *StatusFromReply(status(25), false, 205);
    EXPECT_EQ(old[10], 0);
    EXPECT_EQ(old[12], 1);

    std::string data(27, '\0');
    // Words go in low byte first: 34 12 must come out as 12 34, and the count 78 56 34 12 as 12 34
    // 56 78.
    data[0] = 0x34, data[1] = 0x12, data[10] = 0x78, data[11] = 0x56, data[12] = 0x34, data[13] = 0x12;
    data[25] = 'T', data[26] = 'S';
    const auto simulated = *StatusFromReply(ParseReply(frame(L"QST" + hex(data)), L'1'), true, 235);
    EXPECT_EQ(simulated[0], 0x12);
    EXPECT_EQ(simulated[1], 0x34);
    EXPECT_EQ((std::array<int, 4>{simulated[10], simulated[11], simulated[12], simulated[13]}),
              (std::array<int, 4>{0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(simulated[25], 'S');
    EXPECT_EQ(simulated[26], 'T');

    // Character 0 is replaced by the address, which keeps the flags at 8 and 9 and the version at
    // 10.
    const Identity id = ParseIdentity(L"1" + kSimulatedIdentity.substr(1));
    EXPECT_EQ(id.flagsA, 0xD3);
    EXPECT_EQ(id.flagsB, 0x10);
    EXPECT_EQ(id.serialNumber, L"Simulator");
    EXPECT_DOUBLE_EQ(FirmwareVersion(id.firmwareVersion), 2.35);
}

TEST(MiniLXTextsTest, ErrorAndStateTexts) {
    EXPECT_EQ(GetErrorText(0), L"");
    EXPECT_EQ(GetErrorText(0x45), L"Sample not detected by tube sensors.");
    EXPECT_EQ(GetErrorText(0xE8), L"FAULT - The bath fluid level is too low.");
    EXPECT_EQ(GetErrorText(0x10).substr(0, 20), L"Exceeded maximum sol");
    // 0x46, 0x8C and 0xE9 lie one past the end of a range; the others fall inside wider gaps or
    // above the last range.
    for (int code : {0x46, 0x8C, 0x30, 0x9F, 0xF0, 0xE9})
        EXPECT_NE(GetErrorText(std::uint8_t(code)).find(L"invalid error code"), std::wstring::npos) << code;
    EXPECT_NE(GetErrorText(0x46).find(L"0x46"), std::wstring::npos);
    EXPECT_TRUE(IsSystemFault(0xE9));
    EXPECT_EQ(GetTubeStateText(33), L"Wash Solvent C");
    EXPECT_EQ(GetTubeStateText(34), L"Tray is paused");
    EXPECT_EQ(GetTubeStateText(40), L"Invalid Status");
    // 0x06 sets bits 1 and 2; 0x41 sets bits 0 and 6 with bit 1 clear, hence the leading Not
    // Ready.
    EXPECT_EQ(FormatBitNames(0x06), L"Ready\nSeeking Temperature\n");
    EXPECT_EQ(FormatBitNames(0x41), L"Not Ready\nCheck Solvent Containers\nFAULT\n");
}

TEST(MiniLXPayloadTest, PayloadsByFirmwareAndModel) {
    ViscometerSettings tube;
    // The bytes read 00, then 0FA0 (4000, the hundredths in 40.0), 0002 for 0.02 and a zero
    // offset.
    EXPECT_EQ(hex(Payload::TargetTemperature(false, 40.0, false, 0.02, 0)), L"000FA000020000");
    EXPECT_EQ(hex(Payload::TargetTemperature(false, 40.0, true, 0.02, 0)).substr(2, 4), L"2134");
    EXPECT_EQ(hex(Payload::TargetTemperature(false, 40.0, false, 0.02, -0.10)).substr(10), L"FFF5");
    EXPECT_EQ(hex(Payload::TargetTemperature(false, 40.0, false, 0.02, 0.10)).substr(10), L"000A");
    EXPECT_EQ(hex(Payload::OpticalTripPoint(1000.0)), L"0CCC");
    struct Length {
        int firmware;
        std::size_t advanced, wash;
    } lengths[] = {{190, 10, 13}, {205, 12, 13}, {211, 14, 13}, {226, 14, 13}, {227, 14, 14}, {229, 14, 18}};
    // Firmware 226 and 227 pin the step from 13 to 14 wash bytes; the other lengths are sampled
    // without pinning the exact version.
    for (const Length& l : lengths) {
        EXPECT_EQ(Payload::AdvancedParams(false, tube, l.firmware, false).size(), l.advanced) << l.firmware;
        EXPECT_EQ(Payload::WashParams(true, tube, l.firmware, false).size(), l.wash) << l.firmware;
    }
    EXPECT_EQ(Payload::AdvancedParams(false, tube, 211, false)[3], 0); // no selection time in tenths
    // 16-bit tube fields: high byte first to a real instrument, low byte first to the simulated one.
    EXPECT_EQ(hex(Payload::TestParams(true, tube, 235, false)), L"81007800780" L"0");
    // The same 0x0078 fields are byte-swapped here; the leading 0x81 is not.
    EXPECT_EQ(hex(Payload::TestParams(true, tube, 235, true)), L"817800780000");
    // Short text is padded with blanks to 16 characters and long text is cut to 16.
    EXPECT_EQ(Payload::SerialNumber(L"AB"), "AB              ");
    EXPECT_EQ(Payload::SerialNumber(L"ABCDEFGHIJKLMNOPQRST").size(), 16u);
    EXPECT_EQ(Payload::Wash(false, false, true, false, 228), std::string(1, '\0'));
    EXPECT_EQ(Payload::Wash(true, false, true, true, 229), std::string(1, char(0xB0)));
    // 0xC5 is the number 5 with the top two bits set, both flags being on.
    EXPECT_EQ(hex(Payload::StartTest(5, true, true)), L"C5");
}

} // namespace
} // namespace MINI_LX
