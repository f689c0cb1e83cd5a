// The decoders of the TLX62 parameter replies, on replies built byte by byte here.

#include "DriverTestSupport.h"
#include "tlx60/driver/MethodParamsReply.h"
#include "tlx60/driver/TubeParamsReply.h"
#include "tlx60/protocol/BathTempParamsReply.h"
#include "tlx60/protocol/DefaultWashParamsReply.h"
#include "tlx60/protocol/InstrumentParamsReply.h"
#include "tlx60/protocol/MethodNamesReply.h"
#include "tlx60/protocol/RawCalibrationInfoParams.h"
#include "tlx60/protocol/ReplyRecord.h"
#include "utilities/HVXException.h"
#include "utilities/StringUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cwchar>
#include <limits>
#include <string>
#include <vector>

namespace {

using protocoltest::hexOf;
using TLX60::ParameterValue;
using TLX60::ParameterWrites;
using Bytes = std::vector<std::uint8_t>;

// The largest double stands for a temperature that was never set. methodBlock puts it in the test
// temperatures from the second on, and the decoder must hand it on unchanged.
constexpr double kUnsetTemperature = std::numeric_limits<double>::max();

// Writes the low width bytes of value, lowest byte first: 0x9718 in four bytes becomes 18 97 00
// 00. Higher bits are dropped without notice, and width must not exceed 8, since a shift by 64
// bits is undefined. A field that runs past the buffer makes at() throw, so a wrong offset fails
// the test instead of spoiling memory.
void put(Bytes& bytes, std::size_t offset, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        bytes.at(offset + i) = std::uint8_t(value >> (8 * i));
}

// The bit pattern is copied, not the number converted: a plain conversion to an integer would turn
// 0.25 into 0.
void putDouble(Bytes& bytes, std::size_t offset, double value) {
    put(bytes, offset, std::bit_cast<std::uint64_t>(value), 8);
}

// UTF-16, high byte first, as the instrument keeps the texts the "ID" and "PN" commands send.
Bytes utf16Bytes(const std::wstring& text) {
    return HVXCMN::WStringToBytes(text);
}

// Taking a by value leaves the caller's bytes as they were, so one block can serve in several
// cases. It also makes join(block, block) valid, because the range inserted is then never part of
// the vector that grows.
Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The value written to key, and whether a write of it exists.
const ParameterValue* find(const ParameterWrites& writes, const std::wstring& key) {
    // The first write of a key wins if there are several; keysOf is the helper that shows
    // duplicates.
    const auto found =
        std::find_if(writes.begin(), writes.end(), [&](const auto& w) { return w.key == key; });
    // The pointer refers into writes, so it must not outlive that list or be used after the list
    // changes.
    return found == writes.end() ? nullptr : &found->value;
}

// Checks more than the value: std::get throws when the variant holds another type, so a field
// decoded as uint16_t fails a test that asks for uint8_t. A missing key throws too, which ends the
// test there instead of comparing with a default.
template <class T> T valueOf(const ParameterWrites& writes, const std::wstring& key) {
    const ParameterValue* value = find(writes, key);
    if (!value)
        throw std::logic_error("no write");
    return std::get<T>(*value);
}

// Keeps the order of the writes, so comparing the result with a full list also catches a swapped,
// doubled or surplus key.
std::vector<std::wstring> keysOf(const ParameterWrites& writes) {
    std::vector<std::wstring> keys;
    for (const auto& write : writes)
        keys.push_back(write.key);
    return keys;
}

TEST(ReplyRecordTest, DecodesDigitsLikeTheFirmwareAndRefusesFieldsPastTheEnd) {
    // A bad high digit counts as nibble F, a bad low digit spoils the byte; a half byte is not read.
    const TLX60::ReplyRecord record(L"12G1"
                                    L"1G"
                                    L"Az"
                                    L"FFFF7F"
                                    L"3",
                                    "test");
    // The pairs read 12, G1, 1G, Az, FF, FF, 7F: G1 gives F1 because only its high digit is bad,
    // while 1G and Az each become FF. The single 3 at the end adds no byte, which leaves seven.
    EXPECT_EQ((Bytes{0x12, 0xF1, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), record.bytes());
    // Numbers are stored low byte first, so the bytes 12 F1 read as 0xF112.
    EXPECT_EQ(0xF112, record.u16(0));
    EXPECT_EQ(-1, record.s32(2));
    // Bytes 4 to 7 are wanted but the last one is at offset 6. One missing byte is enough to
    // refuse the whole number.
    EXPECT_THROW(record.u32(4), HVXCMN::HVXConversionException);
    EXPECT_THROW(record.text(7, 1), HVXCMN::HVXConversionException);
}

// The head is three bytes: the address, the length of the ID in UTF-16 units, and a byte that does
// not affect the split. The second case shows this, since its third byte is 0 and the port is
// still "host". Whatever follows the ID is the port. Addresses 0 to 15 become their hex digit as a
// character, as 0x0A becomes 'A', and 16 becomes 0xFF.
TEST(InstrumentParamsReplyTest, SplitsTheTextAtTheIdLength) {
    const struct {
        const char* name;
        Bytes bytes;
        std::uint8_t address;
        std::wstring id;
        std::wstring port;
    } cases[] = {
        {"address A, ID of three", join({0x0A, 0x03, 0x05}, utf16Bytes(L"ABCDEFGH")), 'A', L"ABC", L"DEFGH"},
        {"address 16 is none", join({0x10, 0x00, 0x00}, utf16Bytes(L"host")), 0xFF, L"", L"host"},
        {"ID takes the whole text", join({0x09, 0x04, 0x00}, utf16Bytes(L"Lab7")), '9', L"Lab7", L""},
        {"beyond ASCII", join({0x01, 0x02, 0x00}, utf16Bytes(L"\u041B\u0430\u00E9")), '1', L"\u041B\u0430",
         L"\u00E9"},
        {"no text", {0x00, 0x00, 0x00}, '0', L"", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterWrites writes = TLX60::InstrumentParamsReply::decode(hexOf(c.bytes));
        // The same three writes come in the same order for each case, even if a text is empty or
        // the address is none, so old values are overwritten too.
        EXPECT_EQ((std::vector<std::wstring>{L"Instrument Address", L"Instrument ID", L"Ethernet Port Name"}),
                  keysOf(writes));
        EXPECT_EQ(c.address, valueOf<std::uint8_t>(writes, L"Instrument Address"));
        EXPECT_EQ(c.id, valueOf<std::wstring>(writes, L"Instrument ID"));
        EXPECT_EQ(c.port, valueOf<std::wstring>(writes, L"Ethernet Port Name"));
    }
}

// The length byte asks for five characters where four follow. The decoder has to throw rather than
// shorten the ID.
TEST(InstrumentParamsReplyTest, RefusesAnIdLongerThanTheTextAndAMissingHead) {
    EXPECT_THROW(TLX60::InstrumentParamsReply::decode(hexOf(join({0x01, 0x05, 0x00}, utf16Bytes(L"ABCD")))),
                 HVXCMN::HVXConversionException);
    // Two bytes only, so the three-byte head is incomplete even before any text is looked for.
    EXPECT_THROW(TLX60::InstrumentParamsReply::decode(L"0103"), HVXCMN::HVXConversionException);
}

TEST(InstrumentParamsReplyTest, RefusesATextThatIsNotUtf16) {
    // Half a character at the end, and a lone low surrogate.
    EXPECT_THROW(TLX60::InstrumentParamsReply::decode(hexOf({0x01, 0x01, 0x00, 0x00, 0x41, 0x00})),
                 HVXCMN::HVXConversionException);
    EXPECT_THROW(TLX60::InstrumentParamsReply::decode(hexOf({0x01, 0x01, 0x00, 0xDC, 0x00})),
                 HVXCMN::HVXConversionException);
}

// Builds the 20 bytes of one bath. Temperatures are signed 32-bit thousandths of a degree: the
// tolerance at 8 is 20, or 0.02, and the offset at 12 is -35, or -0.035. Bytes that are not set
// here stay 0.
Bytes bathTempBlock(std::uint16_t units, std::uint32_t target, std::uint8_t coolers) {
    Bytes block(20, 0);
    put(block, 0, units, 2);
    put(block, 4, target, 4);
    put(block, 8, 20, 4);
    // The cast gives the two's complement pattern 0xFFFFFFDD, which the decoder must read back as
    // a signed number.
    put(block, 12, std::uint32_t(-35), 4);
    block[16] = 1;
    block[17] = coolers;
    return block;
}

TEST(BathTempParamsReplyTest, ScalesSignedThousandthsAndReadsCoolersOnlyIn109) {
    // Three command letters come before the hex digits, and bath 0's block comes before bath 1's.
    // 0x9718 is 38680, so 38.68 degrees; 0xFFFFFF18 is -232, so -0.232.
    const std::wstring reply =
        L"QBT" + hexOf(join(bathTempBlock(0, 0x00009718, 1), bathTempBlock(1, 0xFFFFFF18, 0)));
    const auto latest =
        TLX60::BathTempParamsReply::decode(reply, TLX60::BathTempParamsReply::Layout::Coolers109);
    EXPECT_DOUBLE_EQ(38.68, valueOf<double>(latest[0], L"Target Temperature"));
    EXPECT_DOUBLE_EQ(-0.232, valueOf<double>(latest[1], L"Target Temperature"));
    EXPECT_DOUBLE_EQ(-0.035, valueOf<double>(latest[0], L"Temperature Offset"));
    EXPECT_DOUBLE_EQ(0.02, valueOf<double>(latest[0], L"Temperature Tolerance"));
    EXPECT_EQ(1, valueOf<std::uint16_t>(latest[1], L"Temperature Units"));
    EXPECT_TRUE(valueOf<bool>(latest[0], L"Temperature Calibrated"));
    EXPECT_TRUE(valueOf<bool>(latest[0], L"Use TE Coolers"));
    EXPECT_FALSE(valueOf<bool>(latest[1], L"Use TE Coolers"));

    // The same bytes in the older layout: the cooler byte is present but must not produce a write.
    const auto original =
        TLX60::BathTempParamsReply::decode(reply, TLX60::BathTempParamsReply::Layout::Original);
    EXPECT_EQ(
        (std::vector<std::wstring>{L"Temperature Units", L"Target Temperature", L"Temperature Tolerance",
                                   L"Temperature Offset", L"Temperature Calibrated"}),
        keysOf(original[1]));
    // Two hex digits less means one byte less. The block is refused although the byte cut off
    // holds none of the fields checked above.
    EXPECT_THROW(TLX60::BathTempParamsReply::decode(reply.substr(0, reply.size() - 2),
                                                    TLX60::BathTempParamsReply::Layout::Original),
                 HVXCMN::HVXConversionException);
}

// Builds one bath's block. The first layout has the serial number at 28; the later ones put the
// duty cycle there and the serial number at 32. The serial number's code units go low byte first
// here, unlike the texts made by utf16Bytes.
Bytes tubeBlock(TLX60::TubeParamsReply::Layout layout, const std::u16string& serial, std::uint16_t duty) {
    using Layout = TLX60::TubeParamsReply::Layout;
    Bytes block(TLX60::TubeParamsReply::blockBytes(layout), 0);
    // The record keeps the three C constants before the three E constants, while the decoder
    // writes them in pairs, C then E for each bulb. Six different values reveal a mix-up: B1 E is
    // the fourth float, at offset 12, and must come out as 10.
    const float constants[] = {0.5f, 1.5f, 2.5f, 10.0f, 11.0f, 12.0f}; // B1 C, B2 C, B3 C, B1 E, B2 E, B3 E
    for (std::size_t i = 0; i < 6; ++i)
        put(block, 4 * i, std::bit_cast<std::uint32_t>(constants[i]), 4);
    put(block, 24, 2, 2); // BaseOils
    put(block, 26, 7, 2);
    const std::size_t serialAt = layout == Layout::Original ? 28 : 32;
    if (layout != Layout::Original)
        put(block, 28, duty, 2);
    for (std::size_t i = 0; i < serial.size(); ++i)
        put(block, serialAt + 2 * i, serial[i], 2);
    // Thirteen code units from offset 32 end at 58, so this byte comes straight after the serial
    // number. A longer serial would be partly overwritten here.
    if (layout == Layout::Fw113)
        block[58] = 1;
    return block;
}

TEST(TubeParamsReplyTest, ReadsEachLayoutsFieldsInTheModelsOrder) {
    using Layout = TLX60::TubeParamsReply::Layout;
    const struct {
        Layout layout;
        std::u16string serial;
        std::wstring expectedSerial;
        std::vector<std::wstring> keys;
    } cases[] = {
        // Twelve characters fill the first layout's field: the text ends with the field.
        {Layout::Original,
         u"ABCDEFGHIJKL",
         L"ABCDEFGHIJKL",
         {L"Tube SN", L"Default Method", L"Tube Type", L"B1 C Constant", L"B1 E Constant", L"B2 C Constant",
          L"B2 E Constant", L"B3 C Constant", L"B3 E Constant"}},
        {Layout::Fw106,
         u"TX-1",
         L"TX-1",
         {L"Tube SN", L"Default Method", L"Tube Type", L"Bucket Heater Duty Cycle", L"B1 C Constant",
          L"B1 E Constant", L"B2 C Constant", L"B2 E Constant", L"B3 C Constant", L"B3 E Constant"}},
        // Whatever follows the record's 13 code units is no part of the number.
        {Layout::Fw106,
         u"ABCDEFGHIJKLMN",
         L"ABCDEFGHIJKLM",
         {L"Tube SN", L"Default Method", L"Tube Type", L"Bucket Heater Duty Cycle", L"B1 C Constant",
          L"B1 E Constant", L"B2 C Constant", L"B2 E Constant", L"B3 C Constant", L"B3 E Constant"}},
        {Layout::Fw113,
         u"ABCDEFGHIJKLM",
         L"ABCDEFGHIJKLM",
         {L"Tube SN", L"Default Method", L"Tube Type", L"End Of Tray Pause", L"Bucket Heater Duty Cycle",
          L"B1 C Constant", L"B1 E Constant", L"B2 C Constant", L"B2 E Constant", L"B3 C Constant",
          L"B3 E Constant"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.layout));
        const Bytes block = tubeBlock(c.layout, c.serial, 32767);
        // Both baths get identical bytes, so a difference between them can only come from the two
        // flags, which tell whether each bath has a heater.
        const auto baths =
            TLX60::TubeParamsReply::decode(L"QPU" + hexOf(join(block, block)), c.layout, {true, false});
        // Checked on the bath without a heater: the duty cycle key must be written there as well,
        // with the value 0.
        EXPECT_EQ(c.keys, keysOf(baths[1]));
        EXPECT_EQ(c.expectedSerial, valueOf<std::wstring>(baths[0], L"Tube SN"));
        // The record holds the method as the number 2, and the decoder turns it into this name.
        EXPECT_EQ(L"BaseOils", valueOf<std::wstring>(baths[0], L"Default Method"));
        EXPECT_EQ(7, valueOf<std::uint16_t>(baths[0], L"Tube Type"));
        EXPECT_FLOAT_EQ(1.5f, valueOf<float>(baths[0], L"B2 C Constant"));
        EXPECT_FLOAT_EQ(10.0f, valueOf<float>(baths[0], L"B1 E Constant"));
        if (c.layout != Layout::Original) {
            // 32767 of 65535 is 49.999 percent, which rounds to 50; cutting off the fraction would
            // give 49.
            EXPECT_EQ(50, valueOf<std::uint16_t>(baths[0], L"Bucket Heater Duty Cycle"));
            EXPECT_EQ(0, valueOf<std::uint16_t>(baths[1], L"Bucket Heater Duty Cycle"))
                << "no heater on bath 1";
        }
        // A reply with one block is too short, because both baths are expected in each layout.
        EXPECT_THROW(TLX60::TubeParamsReply::decode(L"QPU" + hexOf(block), c.layout, {true, true}),
                     HVXCMN::HVXConversionException);
    }
}

TEST(TubeParamsReplyTest, RoundsTheDutyCycleHalfUp) {
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0, 0}, {327, 0}, {655, 1}, {32767, 50}, {65535, 100}};
    for (const auto& [raw, percent] : cases)
        EXPECT_EQ(percent, TLX60::TubeParamsReply::dutyCycleToPercent(raw)) << raw;
}

// Fills the 26-byte wash record so that a value tells where it was read: with seed 100, the byte
// at offset 9 is 109. The 16-bit fields at 0 and 2 and the flag at 25 are set apart from this
// pattern. Seeds above 231 would wrap around within a byte.
Bytes washRecord(std::uint8_t seed) {
    Bytes record(26, 0);
    for (std::size_t i = 4; i < 25; ++i)
        record[i] = std::uint8_t(seed + i);
    put(record, 0, 80u + seed, 2);
    // 300 does not fit in one byte, so a decoder that read only the low byte would return 44.
    put(record, 2, 300, 2);
    record[25] = 1;
    return record;
}

TEST(DefaultWashParamsReplyTest, WritesTheWashRecordInTheModelsOrder) {
    const auto baths =
        TLX60::DefaultWashParamsReply::decode(L"QPW" + hexOf(join(washRecord(0), washRecord(100))));
    // This order is not that of the record: Tip Soak Time sits at offset 19, before Solvent
    // Evacuation Time at 20 and Cup Empty Time at 21, yet it is written after both.
    const std::vector<std::wstring> order = {L"B1 Solvent A Washes",     L"B2 Solvent A Washes",
                                             L"B3 Solvent A Washes",     L"B1 Solvent B Washes",
                                             L"B2 Solvent B Washes",     L"B3 Solvent B Washes",
                                             L"B1 Solvent C Washes",     L"B2 Solvent C Washes",
                                             L"B3 Solvent C Washes",     L"Max Solvent A Fill Time",
                                             L"Max Solvent B Fill Time", L"Max Solvent C Fill Time",
                                             L"Solvent A Inject Time",   L"Solvent B Inject Time",
                                             L"Solvent C Inject Time",   L"Solvent Evacuation Time",
                                             L"Cup Empty Time",          L"Tip Soak Time",
                                             L"Final Air Dry Time",      L"Wash BPipe",
                                             L"BPipe Solvent A Washes",  L"BPipe Solvent B Washes",
                                             L"BPipe Solvent C Washes",  L"BPipe Dry Time"};
    EXPECT_EQ(order, keysOf(baths[0]));
    // Each byte field holds seed + its offset: the table of offsets is checked field by field.
    const std::pair<const wchar_t*, std::uint8_t> offsets[] = {
        {L"B1 Solvent A Washes", 4},    {L"B3 Solvent A Washes", 6},     {L"Max Solvent A Fill Time", 7},
        {L"Solvent A Inject Time", 8},  {L"B1 Solvent B Washes", 9},     {L"Max Solvent B Fill Time", 12},
        {L"Solvent B Inject Time", 13}, {L"B1 Solvent C Washes", 14},    {L"Max Solvent C Fill Time", 17},
        {L"Solvent C Inject Time", 18}, {L"Tip Soak Time", 19},          {L"Solvent Evacuation Time", 20},
        {L"Cup Empty Time", 21},        {L"BPipe Solvent A Washes", 22}, {L"BPipe Solvent C Washes", 24},
    };
    for (const auto& [key, offset] : offsets) {
        EXPECT_EQ(offset, valueOf<std::uint8_t>(baths[0], key)) << std::string(key, key + std::wcslen(key));
        // The second record was built with seed 100, so this also proves that it is read 26 bytes
        // further on and that the baths are not swapped.
        EXPECT_EQ(100 + offset, valueOf<std::uint8_t>(baths[1], key));
    }
    EXPECT_EQ(180, valueOf<std::uint16_t>(baths[1], L"Final Air Dry Time"));
    EXPECT_EQ(300, valueOf<std::uint16_t>(baths[1], L"BPipe Dry Time"));
    EXPECT_TRUE(valueOf<bool>(baths[1], L"Wash BPipe"));
}

// One 8-byte entry: a signed 32-bit temperature in thousandths, three single bytes, and a last
// byte left at 0.
Bytes calibrationEntry(std::int32_t thousandths, std::uint8_t bath, std::uint8_t sensors,
                       std::uint8_t enabled) {
    Bytes entry(8, 0);
    put(entry, 0, std::uint32_t(thousandths), 4);
    entry[4] = bath;
    entry[5] = sensors;
    entry[6] = enabled;
    return entry;
}

// The reply carries no count, so the length of the data decides: 16 bytes make two entries.
TEST(RawCalibrationInfoParamsTest, ReadsEntriesUntilTheDataEnds) {
    const Bytes data = join(calibrationEntry(40000, 1, 3, 1), calibrationEntry(-5500, 0, 2, 0));
    const auto entries = TLX60::RawCalibrationInfoParams::decode(hexOf(data));
    ASSERT_EQ(2u, entries.size());
    EXPECT_DOUBLE_EQ(40.0, entries[0].degrees());
    EXPECT_EQ(1, entries[0].bath);
    EXPECT_EQ(3, entries[0].numTubeSensors);
    EXPECT_EQ(1, entries[0].enabled);
    EXPECT_DOUBLE_EQ(-5.5, entries[1].degrees());
    // No data is a valid answer with no entries, not an error.
    EXPECT_TRUE(TLX60::RawCalibrationInfoParams::decode(L"").empty());
    // Thirty hex digits are 15 bytes, so the second entry lacks its last byte. The call must throw
    // and not return the first entry alone.
    EXPECT_THROW(TLX60::RawCalibrationInfoParams::decode(hexOf(data).substr(0, 30)),
                 HVXCMN::HVXConversionException);
}

// As the emulated instrument answers: 16-bit identifier and bath number, then the UTF-16 texts, each
// ended by a 16-bit NUL.
Bytes methodNameRecord(std::uint8_t id, std::uint8_t bathNumber, const std::wstring& name,
                       const std::wstring& text) {
    // The two numbers go in as characters, so each takes two bytes, high byte first: 9 becomes 00
    // 09. The NULs are added as single characters because a string literal would end at them and
    // add nothing.
    return utf16Bytes(std::wstring{wchar_t(id), wchar_t(bathNumber)} + name + L'\0' + text + L'\0');
}

TEST(MethodNamesReplyTest, ReadsRecordsUpToTheLastNul) {
    using Record = TLX60::MethodNamesReply::Record;
    // The text "pad" stands after the last NUL and must be ignored. The second record has an empty
    // description, so its two NULs lie side by side.
    const Bytes data =
        join(join(methodNameRecord(9, 1, L"Hydraulic 46", L"ISO VG 46"), methodNameRecord(10, 2, L"\u041C\u0430\u0441\u043B\u043E", L"")),
             utf16Bytes(L"pad"));
    // Bath numbers 1 and 2 in the reply become the indexes 0 and 1.
    EXPECT_EQ((std::vector<Record>{{9, 0, L"Hydraulic 46", L"ISO VG 46"}, {10, 1, L"\u041C\u0430\u0441\u043B\u043E", L""}}),
              TLX60::MethodNamesReply::decode(hexOf(data)));
    EXPECT_TRUE(TLX60::MethodNamesReply::decode(L"").empty());
}

TEST(MethodNamesReplyTest, RefusesABathNumberOtherThanOneOrTwoAndACutRecord) {
    const Bytes good = methodNameRecord(9, 1, L"A", L"B");
    // Each case starts with a good record, so a later bad one must reject the whole reply. In the
    // two cut ones the last NUL lies inside the record, after the name or as the bath number 0
    // itself. What remains up to that NUL is therefore an incomplete record and cannot pass as
    // padding.
    const Bytes cases[] = {
        join(good, methodNameRecord(10, 3, L"C", L"D")), join(good, methodNameRecord(10, 0, L"C", L"D")),
        join(good, utf16Bytes(std::wstring{10, 2, 'C', 0, 'D'})), // no NUL after the description
        join(good, utf16Bytes(std::wstring{10, 0})),              // the record ends in its head
        join(good, {0x00, 0x0A, 0xDC, 0x00, 0x00, 0x00}),        // not UTF-16
    };
    for (const Bytes& data : cases)
        EXPECT_THROW(TLX60::MethodNamesReply::decode(hexOf(data)), HVXCMN::HVXConversionException)
            << hexOf(data).c_str();
}

// Builds one block: a 16-bit method identifier, then the record. The offsets below count from the
// start of the record, so they lie two bytes further on in the block.
Bytes methodBlock(std::uint16_t id, TLX60::MethodParamsReply::Layout layout) {
    using Layout = TLX60::MethodParamsReply::Layout;
    Bytes block(2 + TLX60::MethodParamsReply::recordBytes(layout), 0);
    put(block, 0, id, 2);
    Bytes record(block.size() - 2, 0);
    // The identifier is part of the value, so method 2 gives 252 and a record paired with the
    // wrong method would show.
    put(record, 4, 250 + id, 2); // Max B1 Fill Time
    put(record, 34, 300, 2);     // Min Preheat Time
    put(record, 36, 0x0FA0, 2);  // Preheat Temperature
    put(record, 44, 70000, 4);   // B2 Soak Time
    // The wash fields start at 56 in this record, and 25 is the same place the flag has in
    // washRecord.
    record[56 + 25] = 1;         // Wash BPipe
    putDouble(record, 96, 0.25); // Max Time Diff
    record[109] = 3;             // Required Determinations
    // Twenty doubles of eight bytes take offsets 120 to 279, which only this layout's record has
    // room for.
    if (layout == Layout::Fw116) {
        for (std::size_t k = 0; k < 20; ++k)
            putDouble(record, 120 + 8 * k, kUnsetTemperature);
        putDouble(record, 120, 40.0);
    }
    std::copy(record.begin(), record.end(), block.begin() + 2);
    return block;
}

TEST(MethodParamsReplyTest, ReadsTheRecordOfEachLayout) {
    using Layout = TLX60::MethodParamsReply::Layout;
    for (const Layout layout : {Layout::Original, Layout::Fw106, Layout::Fw116}) {
        SCOPED_TRACE(int(layout));
        // The last argument is the number of blocks per bath. With one block and room for 14,
        // everything lands in bath 0.
        const auto blocks = TLX60::MethodParamsReply::decode(hexOf(methodBlock(2, layout)), layout, 14);
        ASSERT_EQ(1u, blocks.size());
        const ParameterWrites& w = blocks[0].writes;
        EXPECT_EQ(0, blocks[0].bath);
        EXPECT_EQ(2, blocks[0].methodId);
        EXPECT_EQ(252, valueOf<std::uint16_t>(w, L"Max B1 Fill Time"));
        EXPECT_EQ(300, valueOf<std::uint16_t>(w, L"Min Preheat Time"));
        // Unlike the bath temperatures, this field counts hundredths: 0x0FA0 is 4000, so 40.00
        // degrees.
        EXPECT_DOUBLE_EQ(40.0, valueOf<double>(w, L"Preheat Temperature"));
        // 70000 is above 65535, so a 16-bit read would fail here.
        EXPECT_EQ(70000u, valueOf<std::uint32_t>(w, L"B2 Soak Time"));
        EXPECT_TRUE(valueOf<bool>(w, L"Wash BPipe"));
        EXPECT_DOUBLE_EQ(0.25, valueOf<double>(w, L"Max Time Diff"));
        EXPECT_EQ(3, valueOf<std::uint8_t>(w, L"Required Determinations"));
        // Only the first layout clears the heater's duty cycle, which its record lacks.
        EXPECT_EQ(layout == Layout::Original, find(w, L"Preheat Cresent Duty Cycle") != nullptr);
        EXPECT_EQ(layout == Layout::Fw116, find(w, L"Test Temp 20") != nullptr);
        // Use Time Diff closes the writes common to the layouts. In the 116 layout the 20 test
        // temperatures follow it, which puts it 21 places before the end.
        EXPECT_EQ(L"Use Time Diff", (layout == Layout::Fw116 ? w.end() - 21 : w.end() - 1)->key);
    }
}

// A value out of range costs only its own write: decode does not throw, and the key is simply
// missing. Each field is judged by itself, as Required Determinations 4 is taken while Max
// Determinations is still 0 in that block.
TEST(MethodParamsReplyTest, LeavesOutDropCriteriaTheEvaluatorCannotFinish) {
    using Layout = TLX60::MethodParamsReply::Layout;
    const struct {
        const wchar_t* key;
        std::size_t offset;
        std::size_t width;
        unsigned value;
        bool taken;
    } cases[] = {
        {L"Max Determinations", 108, 1, 0, false},  {L"Max Determinations", 108, 1, 1, true},
        {L"Max Determinations", 108, 1, 20, true},  {L"Max Determinations", 108, 1, 22, false},
        {L"Required Determinations", 109, 1, 0, false}, {L"Required Determinations", 109, 1, 4, true},
        {L"Required Determinations", 109, 1, 10, false}, {L"Drop Criteria Mode", 104, 2, 2, true},
        {L"Drop Criteria Mode", 104, 2, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.key, c.key + std::wcslen(c.key)) << " " << c.value);
        Bytes block = methodBlock(1, Layout::Fw106);
        // The 2 skips the method identifier. The width matters, because the two determination
        // counts are neighbouring bytes and a wider write at 108 would also change 109.
        put(block, 2 + c.offset, c.value, c.width);
        const auto blocks = TLX60::MethodParamsReply::decode(hexOf(block), Layout::Fw106, 14);
        EXPECT_EQ(c.taken, find(blocks.at(0).writes, c.key) != nullptr);
    }
}

TEST(MethodParamsReplyTest, GivesTestTemperaturesTheFormatOfTheirValue) {
    using Layout = TLX60::MethodParamsReply::Layout;
    const auto blocks =
        TLX60::MethodParamsReply::decode(hexOf(methodBlock(1, Layout::Fw116)), Layout::Fw116, 14);
    const ParameterWrites& w = blocks.at(0).writes;
    // The helper find returns only the value, and this test needs the whole write to see its
    // format.
    const auto first =
        std::find_if(w.begin(), w.end(), [](const auto& x) { return x.key == L"Test Temp 1"; });
    const auto third =
        std::find_if(w.begin(), w.end(), [](const auto& x) { return x.key == L"Test Temp 3"; });
    // These have to be ASSERT checks: going on with an end iterator would make the lines below
    // undefined.
    ASSERT_NE(w.end(), first);
    ASSERT_NE(w.end(), third);
    EXPECT_EQ(40.0, std::get<double>(first->value));
    EXPECT_EQ(L"%.2f", first->format);
    // The unset mark passes through bit for bit, so exact comparison is right. With "%.2f" it
    // would print as 309 digits before the point, while 17 decimals in exponent form are enough to
    // read the same double back.
    EXPECT_EQ(kUnsetTemperature, std::get<double>(third->value));
    EXPECT_EQ(L"%.17e", third->format);
}

TEST(MethodParamsReplyTest, FillsBath0FirstAndRefusesAShortLastBlock) {
    using Layout = TLX60::MethodParamsReply::Layout;
    Bytes data;
    for (std::uint16_t id : {1, 2, 3})
        data = join(data, methodBlock(id, Layout::Fw106));
    // Two blocks per bath: the third goes to bath 1.
    const auto blocks = TLX60::MethodParamsReply::decode(hexOf(data), Layout::Fw106, 2);
    ASSERT_EQ(3u, blocks.size());
    EXPECT_EQ((std::vector<std::uint8_t>{0, 0, 1}),
              (std::vector<std::uint8_t>{blocks[0].bath, blocks[1].bath, blocks[2].bath}));
    // The identifier comes from the block itself and does not start again at 1 for the second
    // bath.
    EXPECT_EQ(3, blocks[2].methodId);
    // Blocks past two full sets are not read.
    EXPECT_EQ(2u, TLX60::MethodParamsReply::decode(hexOf(data), Layout::Fw106, 1).size());

    // Four hex digits are two bytes, taken from the third block. The limit of 14 per bath makes
    // sure that this block is read at all.
    const std::wstring shortLast = hexOf(data).substr(0, hexOf(data).size() - 4);
    EXPECT_THROW(TLX60::MethodParamsReply::decode(shortLast, Layout::Fw106, 14),
                 HVXCMN::HVXConversionException);
    // A 106 reply read with the 116 record length ends inside a block.
    EXPECT_THROW(TLX60::MethodParamsReply::decode(hexOf(data), Layout::Fw116, 14),
                 HVXCMN::HVXConversionException);
}

} // namespace
