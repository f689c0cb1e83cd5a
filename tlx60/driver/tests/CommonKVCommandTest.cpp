/*
 * Pins the exact text that commands send, and how context text turns into bytes. A table row gives
 * the firmware version, a factory, the context and parameter settings; lineOf() builds a fresh
 * instrument and command from it and returns the finished line. The remaining tests use commands
 * directly to check reply expectations, the build-up of context bytes and the refusal of malformed
 * context. Expected values rest on the fixed answers of FakeInstrument and makeSignature(), so
 * changing those changes the lines here.
 */
#include "tlx60/protocol/CommonKVCommand.h"

#include "DriverTestSupport.h"
#include "tlx60/driver/AdjustSensorTripPoints.h"
#include "tlx60/driver/SetEthernetPortName.h"
#include "tlx60/driver/SetInstrumentID.h"
#include "tlx60/driver/SetInstrumentSN.h"
#include "tlx60/protocol/Abort.h"
#include "tlx60/protocol/ClearBathTempOffset.h"
#include "tlx60/protocol/ClearLastError.h"
#include "tlx60/protocol/DrainTube.h"
#include "tlx60/protocol/HomeMotors.h"
#include "tlx60/protocol/InitiateBathTimingVerification.h"
#include "tlx60/protocol/PositionMotors.h"
#include "tlx60/protocol/PositionPreheatArm.h"
#include "tlx60/protocol/RequestBathInfo.h"
#include "tlx60/protocol/RunBootloader.h"
#include "tlx60/protocol/SetBathTempOffset.h"
#include "tlx60/protocol/SetCommunicationsMode.h"
#include "tlx60/protocol/SetInstrumentAddress.h"
#include "tlx60/protocol/SetSensorTripPoints.h"
#include "tlx60/protocol/SetValveStates.h"
#include "tlx60/protocol/StartPreheat.h"
#include "tlx60/protocol/ThermalSoak.h"
#include "tlx60/protocol/TrainSensors.h"
#include "tlx60/protocol/WaitPreheat.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace protocoltest;
using KV_COMMON::CommonKVCommand;

using Settings = std::vector<std::pair<std::wstring, std::wstring>>;

// One row of the table. Everything needed to build the command is in the row, so rows do not
// depend on each other or on their order.
struct LineCase {
    const char* name;
    // Decides the length of some lines: DrainTube and ThermalSoak end with one more byte at 1.06
    // than at 1.05.
    double firmware;
    // Receives the instrument by reference, because it is created inside lineOf() for this row
    // only.
    std::function<std::shared_ptr<CommonKVCommand>(FakeInstrument&)> make;
    // Comma-separated numbers. Several commands send FF where the context gives nothing:
    // HomeMotors with no context ends in FF, and PositionMotors with "2" sends 02FFFF.
    std::wstring context;
    // Parameter name and value text, applied in the order listed. An empty list leaves the command
    // with its defaults.
    Settings settings;
    std::wstring line;
};

// The instrument outlives the command, and the text is returned by value, so nothing refers to
// either of them after the call.
std::wstring lineOf(const LineCase& c) {
    FakeInstrument instrument(makeSignature(L"3", c.firmware));
    const std::shared_ptr<CommonKVCommand> command = c.make(instrument);
    // Each key has to name a parameter the command has, since setValue() is called directly on the
    // result.
    for (const auto& [key, value] : c.settings)
        command->getConfigParameter(key, 0)->setValue(value, false);
    command->applyContext(c.context);
    return command->commandText();
}

// Suits commands whose create() needs only the instrument and a client. A command that takes a
// further argument, such as the method number of DrainTube, needs a lambda of its own in the
// table.
template <class Command> std::function<std::shared_ptr<CommonKVCommand>(FakeInstrument&)> made() {
    return [](FakeInstrument& instrument) { return Command::create(instrument, nullptr); };
}

// Numbers go out as hex with the low byte first. In the DrainTube row with parameters set, context
// 1 gives 01, method 0xFFFF gives FFFF, 300 is 0x012C and gives 2C01, and the flag gives 01. Text
// differs: each character is four hex digits with the high byte first, so "AB" becomes 00410042.
TEST(CommonKVCommandTest, EveryCommandSendsItsLine) {
    using namespace TLX60;
    // SetBathTempOffset sends thousandths of a degree as a signed 32-bit number: 0.5 gives 500,
    // which is F4010000. The fraction is dropped, not rounded: -0.0015 gives -1.5 and then -1, all
    // FF. Because 1.005 has no exact double, its product falls just under 1005 and 1004 is sent,
    // EC030000. The trip point delta is signed too: the default 06FF is 0xFF06, or -250.
    const LineCase cases[] = {
        {"Abort of the whole instrument",
         1.16,
         [](FakeInstrument&) { return std::make_shared<Abort>(L"0", Abort::kWholeInstrument, nullptr); },
         L"",
         {},
         L"/0CAB02\r"},
        {"Abort ignores the context",
         1.16,
         [](FakeInstrument&) { return std::make_shared<Abort>(L"3", 1, nullptr); },
         L"0,4",
         {},
         L"/3CAB01\r"},
        {"AdjustSensorTripPoints, optical tube",
         1.16,
         [](FakeInstrument& i) { return AdjustSensorTripPoints::create(i, 0, nullptr); },
         L"1,3",
         {},
         L"/3CAT012800\r"},
        {"AdjustSensorTripPoints, thermal tube, no context",
         1.16,
         [](FakeInstrument& i) { return AdjustSensorTripPoints::create(i, 1, nullptr); },
         L"",
         {},
         L"/3CATFF5000\r"},
        {"AdjustSensorTripPoints, delta -1",
         1.16,
         [](FakeInstrument& i) { return AdjustSensorTripPoints::create(i, 1, nullptr); },
         L"1",
         {{L"TripPointDelta", L"-1"}},
         L"/3CAT01FFFF\r"},
        {"ClearBathTempOffset", 1.16, made<ClearBathTempOffset>(), L"1", {}, L"/3CCO01\r"},
        {"ClearLastError",
         1.16,
         [](FakeInstrument&) { return std::make_shared<ClearLastError>(L"3", nullptr); },
         L"1",
         {},
         L"/3CCE\r"},
        {"DrainTube, firmware 1.05",
         1.05,
         [](FakeInstrument& i) { return DrainTube::create(i, 0x0102, nullptr); },
         L"0",
         {},
         L"/3CSD0002010000\r"},
        {"DrainTube, firmware 1.06",
         1.06,
         [](FakeInstrument& i) { return DrainTube::create(i, 0x0102, nullptr); },
         L"0",
         {},
         L"/3CSD000201000000\r"},
        {"DrainTube, parameters set",
         1.16,
         [](FakeInstrument& i) { return DrainTube::create(i, 0xFFFF, nullptr); },
         L"1",
         {{L"Drain Time", L"300"}, {L"Use Default Params", L"True"}},
         L"/3CSD01FFFF2C0101\r"},
        {"HomeMotors without context", 1.16, made<HomeMotors>(), L"", {}, L"/3CHMFF\r"},
        {"InitiateBathTimingVerification",
         1.16,
         made<InitiateBathTimingVerification>(),
         L"0",
         {},
         L"/3CVT00\r"},
        {"PositionPreheatArm",
         1.16,
         made<PositionPreheatArm>(),
         L"1",
         {{L"ArmPosition", L"3"}},
         L"/3CPA0103\r"},
        {"PositionMotors, element only", 1.16, made<PositionMotors>(), L"2", {}, L"/3CPM02FFFF\r"},
        {"PositionMotors, full context", 1.16, made<PositionMotors>(), L"1,3,0", {}, L"/3CPM010300\r"},
        {"RequestBathInfo",
         1.16,
         [](FakeInstrument& i) { return RequestBathInfo::create(i, 1, nullptr); },
         L"0",
         {},
         L"/3CRB01\r"},
        {"RunBootloader", 1.16, made<RunBootloader>(), L"0", {{L"BootloaderPort", L"2"}}, L"/3CEB000200\r"},
        {"SetBathTempOffset 0.5",
         1.16,
         made<SetBathTempOffset>(),
         L"0",
         {{L"Temperature Offset", L"0.5"}},
         L"/3CTO00F4010000\r"},
        {"SetBathTempOffset -0.0015 truncates toward zero",
         1.16,
         made<SetBathTempOffset>(),
         L"1",
         {{L"Temperature Offset", L"-0.0015"}},
         L"/3CTO01FFFFFFFF\r"},
        {"SetBathTempOffset 1.005 truncates below 1005",
         1.16,
         made<SetBathTempOffset>(),
         L"0",
         {{L"Temperature Offset", L"1.005"}},
         L"/3CTO00EC030000\r"},
        {"SetCommunicationsMode, local", 1.16, made<SetCommunicationsMode>(), L"", {}, L"/3CCM00\r"},
        {"SetCommunicationsMode, remote",
         1.16,
         made<SetCommunicationsMode>(),
         L"",
         {{L"Local Mode", L"False"}},
         L"/3CCM01\r"},
        {"SetEthernetPortName, the user's name by default",
         1.16,
         [](FakeInstrument& i) { return SetEthernetPortName::create(i, nullptr); },
         L"",
         {},
         L"/3CPN004C0061006200200037\r"},
        {"SetEthernetPortName, empty",
         1.16,
         [](FakeInstrument& i) { return SetEthernetPortName::create(i, nullptr); },
         L"",
         {{L"Ethernet Port Name", L""}},
         L"/3CPN\r"},
        {"SetInstrumentAddress, default", 1.16, made<SetInstrumentAddress>(), L"", {}, L"/3CSA30\r"},
        {"SetInstrumentAddress 3",
         1.16,
         made<SetInstrumentAddress>(),
         L"",
         {{L"Instrument Address", L"3"}},
         L"/3CSA33\r"},
        {"SetInstrumentID",
         1.16,
         [](FakeInstrument& i) { return SetInstrumentID::create(i, nullptr); },
         L"",
         {{L"Instrument ID", L"AB"}},
         L"/3CID00410042\r"},
        {"SetInstrumentSN, the signature's by default",
         1.16,
         [](FakeInstrument& i) { return SetInstrumentSN::create(i, nullptr); },
         L"",
         {},
         L"/3CSN0053004E0031003200330034\r"},
        {"SetSensorTripPoints, defaults", 1.16, made<SetSensorTripPoints>(), L"1", {}, L"/3CST0106FF00\r"},
        {"SetSensorTripPoints, saved",
         1.16,
         made<SetSensorTripPoints>(),
         L"0",
         {{L"TripPointDelta", L"100"}, {L"SaveTripPoints", L"True"}},
         L"/3CST00640001\r"},
        {"SetValveStates",
         1.16,
         made<SetValveStates>(),
         L"0",
         {{L"ValveStates", L"32769"}},
         L"/3CVS000180\r"},
        {"StartPreheat", 1.16, made<StartPreheat>(), L"1", {}, L"/3CPH01\r"},
        {"StartPreheat without context", 1.16, made<StartPreheat>(), L"", {}, L"/3CPHFF\r"},
        {"ThermalSoak, firmware 1.05",
         1.05,
         [](FakeInstrument& i) { return ThermalSoak::create(i, 1, nullptr); },
         L"1",
         {},
         L"/3CTS010100\r"},
        {"ThermalSoak, firmware 1.06, wetting run",
         1.06,
         [](FakeInstrument& i) { return ThermalSoak::create(i, 0xFFFF, nullptr); },
         L"1",
         {{L"Use Default Params", L"True"}},
         L"/3CTS01FFFF01\r"},
        {"TrainSensors, default power", 1.16, made<TrainSensors>(), L"0", {}, L"/3CTT006419\r"},
        {"WaitPreheat", 1.16, made<WaitPreheat>(), L"0", {}, L"/3CWP00\r"},
    };
    // Some rows check where a default comes from: the port name is the user name "Lab 7", the
    // serial number is the signature's "SN1234", and the trip point adjustment follows the sensor
    // type, 40 (2800) for optical and 80 (5000) for thermal. RequestBathInfo sends the 01 given to
    // create(), not the 0 of its context.
    for (const LineCase& c : cases) {
        // Adds the row's name to a failure message, as every row fails at the same assertion.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.line, lineOf(c));
    }
}

// Uses HomeMotors as the example. The type is "HM", without the leading C that the line carries.
TEST(CommonKVCommandTest, EveryCommandWaitsForTheStatusReply) {
    FakeInstrument instrument(makeSignature(L"3", 1.16));
    const auto command = TLX60::HomeMotors::create(instrument, nullptr);
    EXPECT_EQ(170u, command->expectedReplyLength());
    EXPECT_EQ(4000u, command->responseTimeout());
    EXPECT_EQ(L"HM", command->commandType());
    const auto client = std::make_shared<RecordingCommandClient>();
    command->setCommandClient(client);
    EXPECT_EQ(client, command->commandClient());
}

// Calls to applyContext() add to the earlier bytes instead of replacing them, and blanks around a
// number are ignored. The line of PositionMotors uses the first three of the four bytes, 01, 03
// and FF.
TEST(CommonKVCommandTest, ContextNumbersBecomeBytesAndAccumulate) {
    FakeInstrument instrument(makeSignature(L"3", 1.16));
    const auto command = TLX60::PositionMotors::create(instrument, nullptr);
    command->applyContext(L"");
    EXPECT_TRUE(command->contextBytes().empty());
    command->applyContext(L"1,3");
    command->applyContext(L" 255 , 0 ");
    EXPECT_EQ((std::vector<std::uint8_t>{1, 3, 255, 0}), command->contextBytes());
    EXPECT_EQ(L"/3CPM0103FF\r", command->commandText());
}

// Refusal must leave no partial result: "1,300" may not leave the 1 behind. The value 65537 would
// come out as 1 if it were cut to 8 or 16 bits, so it catches a range check made after narrowing.
TEST(CommonKVCommandTest, ContextThatIsNotAListOfBytesIsRefusedWhole) {
    for (const wchar_t* context : {L"300", L"1,300", L"a", L"1,,2", L"-1", L"1x", L"1,", L"+1", L"65537"}) {
        SCOPED_TRACE(context);
        // A new command for each text is needed because context bytes accumulate; a leftover would
        // spoil the emptiness check of the next case.
        FakeInstrument instrument(makeSignature(L"3", 1.16));
        const auto command = TLX60::StartPreheat::create(instrument, nullptr);
        EXPECT_THROW(command->applyContext(context), HVXCMN::HVXInvalidArgumentException);
        EXPECT_TRUE(command->contextBytes().empty());
    }
}

} // namespace
