/*
 * Checks how status replies, the letters QST followed by a record in hex digits, become response
 * objects. Firmware up to 1.08 sends 80 bytes and later firmware 84; each layout has its own
 * create function, which throws on a wrong length or a bad digit. Records come from statusReply,
 * whose flag picks the layout, except for one written by hand to pin down byte positions.
 */
#include "tlx60/driver/StatusResponse.h"

#include "DriverTestSupport.h"
#include "tlx60/driver/InputStatusState.h"
#include "tlx60/driver/StatusResponse109.h"
#include "tlx60/protocol/RawStatusState.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace protocoltest;

TEST(StatusResponseTest, EachLayoutDecodesItsOwnReply) {
    const StatusFields fields;
    const auto older = TLX_62::StatusResponse::create(statusReply(fields, false));
    const auto later = TLX_62::StatusResponse109::create(statusReply(fields, true));
    for (const auto& response : {older, later}) {
        EXPECT_EQ(L"PA", response->getCommandType());
        // Pointers are compared here, so both getters must hand out one object and not two equal
        // copies.
        EXPECT_EQ(response->getInputStatus(), response->getKinematicInstrumentStatus());
        EXPECT_DOUBLE_EQ(25.5, response->getKinematicInstrumentStatus()->currentTemperature(0));
    }
    // Both replies are built from the same field values, yet the older layout reports zero for the
    // second bath's sensors.
    EXPECT_EQ(0u, older->getInputStatus()->miscellaneousSensorStatus(TLX_62::SecondBath).to_ulong());
    EXPECT_EQ(0xA5A5u, later->getInputStatus()->miscellaneousSensorStatus(TLX_62::SecondBath).to_ulong());
}

TEST(StatusResponseTest, SpecimenRepliesDecode) {
    // 25.5 degrees is 9C 63 00 00, -3.25 is 4E F3 FF FF; the tray word 0x2105 is 05 21.
    std::wstring record(160, L'0');
    // Offsets count hex digits, two to a byte, so digit 24 starts byte 12. Bytes run from the
    // least significant: 9C630000 is 0x0000639C, or 25500 thousandths of a degree.
    record.replace(24, 8, L"9C630000");
    record.replace(32, 8, L"4EF3FFFF");
    record.replace(96, 4, L"0521");
    // The last two bytes of the record, 0x50 and 0x41, are the ASCII letters P and A.
    record.replace(156, 4, L"5041");
    const auto response = TLX_62::StatusResponse::create(L"QST" + record);
    const auto status = response->getInputStatus();
    EXPECT_DOUBLE_EQ(25.5, status->currentTemperature(0));
    EXPECT_DOUBLE_EQ(-3.25, status->currentTemperature(1));
    EXPECT_EQ(5, status->traySamplePosition(0));
    EXPECT_EQ(L"PA", response->getCommandType());
}

TEST(StatusResponseTest, MalformedRepliesAreRejectedBeforeDecoding) {
    const std::wstring good80 = statusReply(StatusFields(), false);
    const std::wstring good84 = statusReply(StatusFields(), true);
    struct Case {
        const char* name;
        std::function<void()> parse;
    };
    // The text is captured by value because parsing is put off until the loop runs it inside
    // EXPECT_THROW.
    const auto older = [](std::wstring text) { return [text] { TLX_62::StatusResponse::create(text); }; };
    const auto later = [](std::wstring text) { return [text] { TLX_62::StatusResponse109::create(text); }; };
    const Case cases[] = {
        {"empty", older(L"")},
        {"code only", older(L"QST")},
        {"one byte short", older(good80.substr(0, good80.size() - 2))},
        {"half a byte short", older(good80.substr(0, good80.size() - 1))},
        {"one byte long", older(good80 + L"00")},
        {"later record for older firmware", older(good84)},
        {"older record for later firmware", later(good80)},
        {"bad digit", later(good84.substr(0, 100) + L"G" + good84.substr(101))},
        {"lower-case digits", later(good84.substr(0, 50) + L"ab" + good84.substr(52))},
        {"not a status reply", later(L"QBI" + good84.substr(3))},
        {"line end inside", older(good80.substr(0, 80) + L"\r" + good80.substr(81))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.parse(), HVXCMN::HVXConversionException);
    }
}

TEST(StatusResponseTest, CommLostReachesEverySharer) {
    const auto response = TLX_62::StatusResponse109::create(statusReply(StatusFields(), true));
    // The copy is made before the loss is signalled, so it sees the new code only if both
    // responses share one status object.
    const TLX_62::StatusResponse109 copy(dynamic_cast<const TLX_62::StatusResponse109&>(*response));
    response->instrumentCommLost();
    EXPECT_EQ(TLX_62::InputStatusState::kCommsLostStatusCode, copy.getInputStatus()->instrumentStatusCode());
}

TEST(StatusResponseTest, FirmwareAbove108SendsTheLongerRecord) {
    // The limit is strict: 1.08 itself still means 80 bytes.
    EXPECT_EQ(80u, TLX_62::StatusRecordSize(1.0));
    EXPECT_EQ(80u, TLX_62::StatusRecordSize(1.08));
    EXPECT_EQ(84u, TLX_62::StatusRecordSize(1.081));
    EXPECT_EQ(84u, TLX_62::StatusRecordSize(1.09));
}

} // namespace
