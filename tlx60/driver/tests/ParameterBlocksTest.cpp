// The parameter-block commands ("CPW", "CSM", "CPU", "CPP", "CBT", "CSW", "CMN", "CMP") and the pull
// command ("CSP"). Expected blocks are written out here from the record layouts, field by field,
// independently of the encoders.

#include "DriverTestSupport.h"
#include "framework/ConfigParameterMap.h"
#include "framework/DataItem.h"
#include "platform/system/Resources.h"
#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TubeTypeFactory.h"
#include "tlx60/driver/IMicroBoardsInfoProvider.h"
#include "tlx60/driver/PullSample.h"
#include "tlx60/driver/SendDefaultWashParams.h"
#include "tlx60/driver/SendMethodName.h"
#include "tlx60/driver/SendMethodParams.h"
#include "tlx60/driver/SendPreheatParams.h"
#include "tlx60/driver/SendTestMethodParams.h"
#include "tlx60/driver/SendTubeParams.h"
#include "tlx60/driver/SetBathTemp.h"
#include "tlx60/model/MethodModel.h"
#include "tlx60/model/MicroBoardInfo.h"
#include "tlx60/protocol/StartTubeWash.h"
#include "utilities/HVXException.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace protocoltest;

constexpr std::uint16_t kUbbelohdeTube = 3; // single bulb optical Ubbelohde
constexpr std::uint16_t kVeltraTube = 8;    // single bulb optical Veltra
constexpr std::uint16_t kTwoBulbVeltraTube = 7;

// A kinematic instrument with a tube type per element, tube sensors per element and micro boards,
// which records the elements it is asked about.
class BlockInstrument : public FakeInstrument, public ORVANTA_CMN::IMicroBoardsInfoProvider {
public:
    // Elements 0 and 1 start with an Ubbelohde tube. Other elements, 0xFF among them, have no tube
    // until a test gives them one, and lookups for them return null.
    explicit BlockInstrument(double firmware) : FakeInstrument(makeSignature(L"3", firmware)) {
        setTubeType(0, kUbbelohdeTube);
        setTubeType(1, kUbbelohdeTube);
    }

    // Tests call this again for an element that the constructor has already filled, and rely on
    // the later type taking the place of the first.
    void setTubeType(std::uint8_t element, std::uint16_t type) {
        ORVANTA_CMN::AddUINT16(m_tubes[element], type, 0, L"Tube Type", L"", L"Tube Type", L"Tube", L"",
                               L"%d", ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeList);
    }
    void setSensors(std::uint8_t element, std::uint8_t sensors) { m_sensors[element] = sensors; }
    void addBoard(std::uint8_t element, std::uint16_t kind, std::uint16_t firmwareHundredths,
                  std::uint16_t revision = 0x2045) {
        // The order of the calls decides the index under which a board is found. Note the argument
        // order: kind and firmware come in apart, with the revision passed between them.
        m_boards[element].push_back(
            std::make_shared<const TLX60::MicroBoardInfo>(kind, revision, firmwareHundredths, 1234));
    }

    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t element) const override {
        // Noted before the lookup, so a question about an element without a tube is recorded as
        // well.
        m_askedElements.push_back(element);
        const auto tube = m_tubes.find(element);
        if (tube == m_tubes.end())
            return nullptr;
        const auto found = tube->second.find(key);
        return found == tube->second.end() ? nullptr : found->second;
    }
    std::uint8_t numTubeSensors(std::uint8_t element) const override {
        m_askedElements.push_back(element);
        const auto found = m_sensors.find(element);
        // Four sensors unless a test says otherwise; PullSampleParametersAndTheirPlaces relies on
        // this and expects 04 in its line.
        return found == m_sensors.end() ? 4 : found->second;
    }

    std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo>
    getMicroBoardInfo(std::size_t index, std::uint8_t element) const override {
        m_askedElements.push_back(element);
        const auto found = m_boards.find(element);
        // Null past the last board is also what ends the search by name below.
        if (found == m_boards.end() || index >= found->second.size())
            return nullptr;
        return found->second[index];
    }
    double getMicroBoardFirmwareVersion(std::size_t index, std::uint8_t element) const override {
        // Goes through getMicroBoardInfo(), so asking for a version adds an entry to
        // m_askedElements too. A missing board counts as version 0.0.
        const auto board =
            std::dynamic_pointer_cast<const TLX60::MicroBoardInfo>(getMicroBoardInfo(index, element));
        return board ? board->firmwareVersionNumber() : 0.0;
    }
    double getMicroBoardFirmwareVersion(const std::wstring& name, std::uint8_t element) const override {
        // Has no upper bound of its own and stops at the first null board. Finding the board at
        // index 1 records the element three times: for index 0, for index 1 and once more for its
        // version.
        for (std::size_t i = 0;; ++i) {
            const auto board = getMicroBoardInfo(i, element);
            if (!board)
                return 0.0;
            if (board->boardName() == name)
                return getMicroBoardFirmwareVersion(i, element);
        }
    }

    // Mutable because the getters that add to it are const. It keeps the order of the questions,
    // and tests read it from the front or compare the whole list.
    mutable std::vector<std::uint8_t> m_askedElements;

private:
    std::map<std::uint8_t, ORVANTA_CMN::ConfigParameterMap> m_tubes;
    std::map<std::uint8_t, std::uint8_t> m_sensors;
    std::map<std::uint8_t, std::vector<std::shared_ptr<const TLX60::MicroBoardInfo>>> m_boards;
};

// Value has to be the exact type of the item, since the cast to DataItem<Value> fails for any
// other. A literal such as 2 would be taken as int, which is why many calls name the type, as in
// setValue<std::uint16_t>.
template <class Value>
void setValue(const ORVANTA_CMN::IConfigurable& owner, const std::wstring& key, Value value) {
    // The shared pointer returned here is gone after this statement, so the plain pointer stays
    // valid only because the owner keeps its parameter.
    auto* item = dynamic_cast<ORVANTA_CMN::DataItem<Value>*>(owner.getConfigParameter(key, 0).get());
    // A failed assertion leaves this helper but not the test that called it; the test is marked as
    // failed and runs on with the old value.
    ASSERT_TRUE(item) << std::string(key.begin(), key.end());
    item->setDataValue(value);
}

// A zero-filled record written field by field, low byte first.
class Record {
public:
    explicit Record(std::size_t size) : m_bytes(size, 0) {}
    // For example 0x0504 in two bytes is written as 04 05. A field that runs past the record
    // throws std::out_of_range from at() instead of making the record longer.
    void put(std::size_t offset, std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i)
            m_bytes.at(offset + i) = std::uint8_t(value >> (8 * i));
    }
    // Writes the bit pattern, not a rounded number: the float 1.0 becomes 00 00 80 3F and the
    // double 0.35 becomes 66 66 66 66 66 66 D6 3F.
    void putDouble(std::size_t offset, double value) { put(offset, std::bit_cast<std::uint64_t>(value), 8); }
    void putFloat(std::size_t offset, float value) { put(offset, std::bit_cast<std::uint32_t>(value), 4); }
    std::wstring hex() const { return hexOf(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

class ParameterBlocksTest : public ::testing::Test {
protected:
    // Some tests compare labels and descriptions, which depend on the resource language.
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override { platform::resources::setLanguageOverride(""); }
};

// ---- Default wash block ("CPW") ----

TEST_F(ParameterBlocksTest, DefaultWashBlockLeavesTheBPipeOutOnVeltraTubes) {
    struct Case {
        const char* name;
        std::uint16_t tubeType;
        bool washBPipe;
        const wchar_t* line;
    };
    // After the element the line begins with two 16-bit times: 5000 is 80 and 6400 is 100, the
    // B-pipe dry time. On a Veltra tube that second time and the last four bytes are zero, even
    // when the B-pipe wash was asked for; on the Ubbelohde tube the same settings give 02 01 00
    // 01.
    const Case cases[] = {
        {"defaults", kUbbelohdeTube, false, L"/3CPW0050006400050400780B020200780700000078000C082D00000000\r"},
        {"defaults, Veltra", kVeltraTube, false,
         L"/3CPW0050000000050400780B020200780700000078000C082D00000000\r"},
        {"B-pipe washed", kUbbelohdeTube, true,
         L"/3CPW0050006400050400780B020200780700000078000C082D02010001\r"},
        {"B-pipe washed, Veltra", kTwoBulbVeltraTube, true,
         L"/3CPW0050000000050400780B020200780700000078000C082D00000000\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockInstrument instrument(1.16);
        instrument.setTubeType(0, c.tubeType);
        const auto command =
            TLX60::SendDefaultWashParams::create(instrument, TLX60::TubeTypeFactory::getFactory(), nullptr);
        // The first number of the context becomes the element in the line. The 3 and the 255 leave
        // no trace in this command.
        command->applyContext(L"0,3,255");
        if (c.washBPipe) {
            setValue(*command, L"Wash BPipe", true);
            setValue<std::uint8_t>(*command, L"BPipe Solvent A Washes", 2);
            setValue<std::uint8_t>(*command, L"BPipe Solvent B Washes", 1);
        }
        EXPECT_EQ(c.line, command->commandText());
        EXPECT_EQ(L"PW", command->commandType());
    }
}

TEST_F(ParameterBlocksTest, DefaultWashRecordPlacesEveryFieldBySolvent) {
    BlockInstrument instrument(1.00);
    const auto command =
        TLX60::SendDefaultWashParams::create(instrument, TLX60::TubeTypeFactory::getFactory(), nullptr);
    command->applyContext(L"1");
    // The offsets come in groups of five bytes for each solvent: A from 4, B from 9 and C from 14.
    // The values run from 1 to 20 without a repeat, so two swapped fields show up. With the two
    // times and the flag set below, all 24 values of the record are covered.
    const struct {
        const wchar_t* key;
        std::size_t offset;
        std::uint8_t value;
    } bytes[] = {
        {L"B1 Solvent A Washes", 4, 1},       {L"B2 Solvent A Washes", 5, 2},
        {L"B3 Solvent A Washes", 6, 3},       {L"Max Solvent A Fill Time", 7, 4},
        {L"Solvent A Inject Time", 8, 5},     {L"B1 Solvent B Washes", 9, 6},
        {L"B2 Solvent B Washes", 10, 7},      {L"B3 Solvent B Washes", 11, 8},
        {L"Max Solvent B Fill Time", 12, 9},  {L"Solvent B Inject Time", 13, 10},
        {L"B1 Solvent C Washes", 14, 11},     {L"B2 Solvent C Washes", 15, 12},
        {L"B3 Solvent C Washes", 16, 13},     {L"Max Solvent C Fill Time", 17, 14},
        {L"Solvent C Inject Time", 18, 15},   {L"Tip Soak Time", 19, 16},
        {L"Solvent Evacuation Time", 20, 17}, {L"Cup Empty Time", 21, 18},
        {L"BPipe Solvent A Washes", 22, 19},  {L"BPipe Solvent B Washes", 23, 20},
        {L"BPipe Solvent C Washes", 24, 0},
    };
    Record expected(26);
    for (const auto& b : bytes) {
        setValue(*command, b.key, b.value);
        expected.put(b.offset, b.value, 1);
    }
    // 300 and 299 need two bytes and differ in the low one only (2C 01 and 2B 01), which tells the
    // two dry times apart.
    setValue<std::uint16_t>(*command, L"Final Air Dry Time", 300);
    setValue<std::uint16_t>(*command, L"BPipe Dry Time", 299);
    setValue(*command, L"Wash BPipe", true);
    expected.put(0, 300, 2);
    expected.put(2, 299, 2);
    expected.put(25, 1, 1);
    EXPECT_EQ(L"/3CPW01" + expected.hex() + L"\r", command->commandText());
    // The block starts at character 7, after "/3CPW" and the two digits of the element. 300 is
    // 0x012C and goes out low byte first.
    EXPECT_EQ(L"2C01", command->commandText().substr(7, 4));
}

TEST_F(ParameterBlocksTest, DefaultWashWithoutContextAsksAboutElementFF) {
    BlockInstrument instrument(1.16);
    const auto command =
        TLX60::SendDefaultWashParams::create(instrument, TLX60::TubeTypeFactory::getFactory(), nullptr);
    // No tube is known for element 0xFF: it is not taken for a Veltra tube.
    EXPECT_EQ(L"/3CPWFF50006400050400780B020200780700000078000C082D00000000\r", command->commandText());
    // Exactly one question is asked, and it is about the element that is sent.
    EXPECT_EQ(std::vector<std::uint8_t>{0xFF}, instrument.m_askedElements);
}

TEST_F(ParameterBlocksTest, DefaultWashValueOutsideItsRangeIsRefused) {
    BlockInstrument instrument(1.16);
    const auto command =
        TLX60::SendDefaultWashParams::create(instrument, TLX60::TubeTypeFactory::getFactory(), nullptr);
    command->applyContext(L"0");
    // The item itself accepts a value out of range; the refusal comes when the line is built.
    setValue<std::uint8_t>(*command, L"B1 Solvent A Washes", 37);
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
    // Back to the largest allowed count, so that the next exception can come from the dry time
    // alone.
    setValue<std::uint8_t>(*command, L"B1 Solvent A Washes", 36);
    setValue<std::uint16_t>(*command, L"Final Air Dry Time", 301);
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
}

// What the wash editor takes, the block sends: both keep the same range for every wash value.
TEST_F(ParameterBlocksTest, DefaultWashTakesTheRangesOfTheWashEditor) {
    BlockInstrument instrument(1.16);
    const auto command =
        TLX60::SendDefaultWashParams::create(instrument, TLX60::TubeTypeFactory::getFactory(), nullptr);
    const auto model = TLX60::MethodModel::create(1.16, 3);
    std::vector<ORVANTA_CMN::ItemDescription> items;
    // Listed at access level 3, where all 24 values of the wash record appear. At a lower level
    // some might be missing and would go unchecked.
    command->configParameters(items, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    ASSERT_EQ(items.size(), 24u);
    for (const ORVANTA_CMN::ItemDescription& item : items) {
        SCOPED_TRACE(std::string(item.key.begin(), item.key.end()));
        const auto edited = model->getConfigParameter(item.key, 0);
        ASSERT_TRUE(edited);
        EXPECT_EQ(command->getConfigParameter(item.key, 0)->acceptableValues(), edited->acceptableValues());
    }

    command->applyContext(L"0");
    setValue<std::uint8_t>(*command, L"Solvent A Inject Time", 90);
    // 90 is 0x5A, at offset 8 of the block. Two hex digits stand for one byte, hence the factor 2.
    EXPECT_EQ(command->commandText().substr(7 + 2 * 8, 2), L"5A");
}

// ---- Method blocks ("CMP", "CSM") ----

// One field of the method block as the layout gives it, with a value of its own.
struct MethodField {
    const wchar_t* key;
    std::size_t offset;
    // Bytes taken in the record, which can be more than the item holds: "Soak Time Units" is a
    // 16-bit item in a 4-byte field, and the upper two bytes stay zero.
    std::size_t width;
    char kind; // '1', '2', '4' unsigned of that many bytes (enumerations are '2' items); 'b' Boolean
    std::uint32_t value;
    std::uint8_t bulbs; // sent only to a tube with at least this many bulbs
    bool bPipe;         // not sent to a Veltra tube
};

// Most numbers spell their own offset, so a byte in the wrong place tells where it belongs: 0x0504
// at offset 4 is written as 04 at 4 and 05 at 5. Enumerations, Booleans and "Use Percent Diff"
// cannot follow this and take small values. The floating-point fields and the preheat temperature
// are missing here because expectedMethodBlock() adds them itself.
const MethodField kMethodFields[] = {
    {L"Max B1 Fill Time", 4, 2, '2', 0x0504, 0, false},
    {L"Min B1 Select Time", 6, 2, '2', 0x0706, 0, false},
    {L"Min B2 Fill Time", 8, 2, '2', 0x0908, 3, false},
    {L"Max Bulb Empty Time", 10, 2, '2', 0x0B0A, 0, false},
    {L"Max Tube Empty Time", 12, 1, '1', 12, 0, false},
    {L"B1 Overdraw Time", 13, 1, '1', 13, 0, false},
    {L"B2 Overdraw Time", 14, 1, '1', 14, 2, false},
    {L"B3 Overdraw Time", 15, 1, '1', 15, 3, false},
    {L"Sample Draw Delay", 16, 1, '1', 16, 0, false},
    {L"B1 Vent Drain Time", 17, 1, '1', 17, 0, false},
    {L"B2 Vent Drain Time", 18, 1, '1', 18, 2, false},
    {L"B3 Vent Drain Time", 19, 1, '1', 19, 3, false},
    {L"Soak Time Units", 20, 4, '2', 2, 0, false},
    {L"Preheat Type", 24, 4, '2', 1, 0, false},
    {L"Preheat Temperature Units", 28, 4, '2', 1, 0, false},
    {L"Max Preheat Time", 32, 2, '2', 0x2120, 0, false},
    {L"Min Preheat Time", 34, 2, '2', 0x2322, 0, false},
    {L"B1 Soak Time", 40, 4, '4', 0x2B2A2928, 0, false},
    {L"B2 Soak Time", 44, 4, '4', 0x2F2E2D2C, 2, false},
    {L"B3 Soak Time", 48, 4, '4', 0x33323130, 3, false},
    {L"Wet Tube", 52, 1, 'b', 1, 0, false},
    {L"Final Air Dry Time", 56, 2, '2', 0x3938, 0, false},
    {L"BPipe Dry Time", 58, 2, '2', 0x3B3A, 0, true},
    {L"B1 Solvent A Washes", 60, 1, '1', 60, 0, false},
    {L"B2 Solvent A Washes", 61, 1, '1', 61, 2, false},
    {L"B3 Solvent A Washes", 62, 1, '1', 62, 3, false},
    {L"Max Solvent A Fill Time", 63, 1, '1', 63, 0, false},
    {L"Solvent A Inject Time", 64, 1, '1', 64, 0, false},
    {L"B1 Solvent B Washes", 65, 1, '1', 65, 0, false},
    {L"B2 Solvent B Washes", 66, 1, '1', 66, 2, false},
    {L"B3 Solvent B Washes", 67, 1, '1', 67, 3, false},
    {L"Max Solvent B Fill Time", 68, 1, '1', 68, 0, false},
    {L"Solvent B Inject Time", 69, 1, '1', 69, 0, false},
    {L"B1 Solvent C Washes", 70, 1, '1', 70, 0, false},
    {L"B2 Solvent C Washes", 71, 1, '1', 71, 2, false},
    {L"B3 Solvent C Washes", 72, 1, '1', 72, 3, false},
    {L"Max Solvent C Fill Time", 73, 1, '1', 73, 0, false},
    {L"Solvent C Inject Time", 74, 1, '1', 74, 0, false},
    {L"Tip Soak Time", 75, 1, '1', 75, 0, false},
    {L"Solvent Evacuation Time", 76, 1, '1', 76, 0, false},
    {L"Cup Empty Time", 77, 1, '1', 77, 0, false},
    {L"BPipe Solvent A Washes", 78, 1, '1', 78, 0, true},
    {L"BPipe Solvent B Washes", 79, 1, '1', 79, 0, true},
    {L"BPipe Solvent C Washes", 80, 1, '1', 80, 0, true},
    {L"Wash BPipe", 81, 1, 'b', 1, 0, true},
    {L"Drop Criteria Mode", 104, 4, '2', 2, 0, false},
    {L"Max Determinations", 108, 1, '1', 108, 0, false},
    {L"Required Determinations", 109, 1, '1', 109, 0, false},
    {L"Use Either", 110, 1, 'b', 1, 0, false},
    {L"Use Percent Diff", 111, 1, 'b', 0, 0, false},
    {L"Use Time Diff", 112, 1, 'b', 1, 0, false},
};

constexpr double kMaxPercentDiff = 0.35;
constexpr double kMaxTimeDiff = 0.2;
constexpr double kPreheatTemperature = 60.0; // 6000 hundredths, in every board's range

// Runs from 20.5 for n = 1 to 30.0 for n = 20, so no two of the twenty temperatures are alike.
// Steps of a half are exact in a double.
double testTemperature(std::uint32_t n) {
    return 20.0 + 0.5 * n;
}

void fillMethod(const ORVANTA_CMN::IConfigurable& method) {
    for (const MethodField& field : kMethodFields) {
        // The casts choose the item type for setValue(). A field with the wrong kind fails there
        // instead of being converted.
        switch (field.kind) {
        case '1':
            setValue(method, field.key, std::uint8_t(field.value));
            break;
        case '2':
            setValue(method, field.key, std::uint16_t(field.value));
            break;
        case '4':
            setValue(method, field.key, std::uint32_t(field.value));
            break;
        case 'b':
            setValue(method, field.key, field.value != 0);
            break;
        }
    }
    setValue(method, L"Max Percent Diff", kMaxPercentDiff);
    setValue(method, L"Max Time Diff", kMaxTimeDiff);
    setValue(method, L"Preheat Temperature", kPreheatTemperature);
    // Set to something other than zero although expectedMethodBlock() has no field for it, so the
    // comparison fails if it ever gets into the block.
    setValue<std::uint16_t>(method, L"Preheat Cresent Duty Cycle", 50);
    for (std::uint32_t n = 1; n <= 20; ++n)
        setValue(method, TLX60::MethodModel::testTemperatureKey(n), testTemperature(n));
}

std::wstring expectedMethodBlock(double firmware, std::uint8_t bulbs, bool veltra) {
    // Firmware above 1.15 adds twenty test temperatures of 8 bytes each: 120 + 160 = 280.
    Record block(firmware > 1.15 ? 280 : 120);
    for (const MethodField& field : kMethodFields) {
        // A field that is left out stays zero and keeps its place; the record never gets shorter.
        // With bulbs = 1 the rows marked 2 and 3 stay zero, and with 255 all of them are sent.
        if (field.bulbs <= bulbs && !(field.bPipe && veltra))
            block.put(field.offset, field.value, field.width);
    }
    block.putDouble(88, kMaxPercentDiff);
    block.putDouble(96, kMaxTimeDiff);
    // 60.00 degrees in hundredths, in two bytes: 6000 is 0x1770, sent as 70 17.
    block.put(36, 6000, 2);
    if (firmware > 1.15)
        for (std::uint32_t n = 1; n <= 20; ++n)
            block.putDouble(120 + 8 * (n - 1), testTemperature(n));
    return block.hex();
}

TEST_F(ParameterBlocksTest, MethodParameterBlockFollowsTheFirmware) {
    // Digits between the command letters and the carriage return: 2 for the element, 4 for the
    // method number and 2 for each byte of the block. 6 + 240 = 246 for the short form and 6 + 560
    // = 566 for the long one. 1.15 and 1.16 lie on either side of the change.
    const struct {
        double firmware;
        std::size_t digits;
    } cases[] = {{1.00, 246}, {1.05, 246}, {1.10, 246}, {1.15, 246}, {1.16, 566}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        BlockInstrument instrument(c.firmware);
        instrument.setTubeType(1, kVeltraTube); // the method table's block keeps the B-pipe
        // Method 258 is 0x0102, so its two bytes differ and the 0201 in the line shows that the
        // low byte goes first.
        const auto command = TLX60::SendMethodParams::create(instrument, 258, 1, nullptr);
        command->applyContext(L"1,0,0");
        fillMethod(*command);
        const std::wstring line = command->commandText();
        EXPECT_EQ(L"/3CMP010201" + expectedMethodBlock(c.firmware, 3, false) + L"\r", line);
        EXPECT_EQ(c.digits, line.size() - 6);
        // The block starts at character 11 here, four later than in commands without a method
        // number. This and the next check hold 0.35 and 0.2 as literal bytes, so they do not
        // depend on the Record helper.
        EXPECT_EQ(L"666666666666D63F", line.substr(11 + 2 * 88, 16));
        EXPECT_EQ(L"9A9999999999C93F", line.substr(11 + 2 * 96, 16));
        EXPECT_EQ(L"MP", command->commandType());
    }
}

TEST_F(ParameterBlocksTest, MethodParamsLearnTheBoardsOfTheirElement) {
    BlockInstrument instrument(1.16);
    // The boards are added before the command is created, because the range of the preheat
    // temperature is already fixed when it is looked at below.
    instrument.addBoard(1, TLX60::MicroBoardInfo::kMainMicroBoard, 116);
    instrument.addBoard(1, TLX60::MicroBoardInfo::kMotorControlBoard, 10, 0x2045);
    const auto command = TLX60::SendMethodParams::create(instrument, 0, 1, nullptr);
    // A motor control board of revision " E" lets the preheat run up to 225 degrees; without it the
    // range stops at 125.
    const auto temperature = command->getConfigParameter(L"Preheat Temperature", 0);
    ASSERT_TRUE(temperature);
    ASSERT_EQ(2u, temperature->acceptableValues().size());
    EXPECT_EQ(L"225.00", temperature->acceptableValues().back());
    // All three questions concern element 1, the one given to create(). The check stands before
    // commandText(), which works for element 0xFF here because no context was applied.
    EXPECT_EQ((std::vector<std::uint8_t>{1, 1, 1}), instrument.m_askedElements);
    // Method 0 and no context.
    EXPECT_EQ(L"/3CMPFF0000", command->commandText().substr(0, 11));
}

TEST_F(ParameterBlocksTest, PreheatTemperatureGoesInTruncatedHundredthsOrIsRefused) {
    struct Case {
        std::uint16_t preheatType;
        double temperature;
        const wchar_t* field; // empty: refused
    };
    // Hundredths are cut, not rounded: 37.999 gives 3799, which is 0x0ED7 and goes out as D70E,
    // where 3800 would give D80E. The allowed range depends on the preheat type, so 37.999 passes
    // with type 0 and is refused with type 1.
    const Case cases[] = {
        {0, 37.999, L"D70E"}, // not preheating: only the instrument's 0 to 225 degrees apply
        {0, 225.0, L"E457"},  {0, -10.5, L""},  {0, 300.0, L""},
        {1, 60.0, L"7017"},   {1, 37.999, L""}, // below the 40 degrees of an older motor board
        {1, 125.0, L"D430"},  {1, 126.0, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preheatType << " " << c.temperature);
        // A new instrument and command for each case, without boards, so the narrower range
        // applies and no earlier value is carried over.
        BlockInstrument instrument(1.16);
        const auto command = TLX60::SendMethodParams::create(instrument, 1, 0, nullptr);
        command->applyContext(L"0");
        setValue(*command, L"Preheat Type", c.preheatType);
        setValue(*command, L"Preheat Temperature", c.temperature);
        if (*c.field)
            EXPECT_EQ(c.field, command->commandText().substr(11 + 2 * 36, 4));
        else
            EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
    }
}

TEST_F(ParameterBlocksTest, TestMethodBlockLeavesOutWhatTheTubeLacks) {
    struct Case {
        const char* name;
        double firmware;
        std::uint8_t sensors;
        std::uint16_t tubeType;
        std::uint8_t bulbs;
        bool veltra;
    };
    // One sensor more than bulbs is expected: 4 sensors give 3 bulbs and 2 give 1. Without any
    // sensors the bulb count is unknown and nothing may be left out on its account; 255 stands for
    // that. The Veltra case has all three bulbs, so just the B-pipe fields are missing.
    const Case cases[] = {
        {"three bulbs", 1.15, 4, kUbbelohdeTube, 3, false},
        {"two bulbs", 1.15, 3, kUbbelohdeTube, 2, false},
        {"one bulb", 1.16, 2, kUbbelohdeTube, 1, false},
        {"Veltra", 1.16, 4, kVeltraTube, 3, true},
        {"no sensors known: every bulb", 1.05, 0, kUbbelohdeTube, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockInstrument instrument(c.firmware);
        instrument.setSensors(1, c.sensors);
        instrument.setTubeType(1, c.tubeType);
        const auto method = std::make_shared<TLX60::MethodModel>();
        fillMethod(*method);
        const auto command = TLX60::SendTestMethodParams::create(
            instrument, TLX60::TubeTypeFactory::getFactory(), method, nullptr);
        // Elements are kept apart by this context: sensors and tube type were set for element 1,
        // and element 0 still has the defaults.
        command->applyContext(L"1,5,255");
        const std::wstring line = command->commandText();
        EXPECT_EQ(L"/3CSM01" + expectedMethodBlock(c.firmware, c.bulbs, c.veltra) + L"\r", line);
        // This command carries no method number: 2 digits for the element and 560 or 240 for the
        // block.
        EXPECT_EQ(c.firmware > 1.15 ? 562u : 242u, line.size() - 6);
        EXPECT_EQ(L"SM", command->commandType());
    }
}

TEST_F(ParameterBlocksTest, TestMethodBlockSendsTheSourceValuesOfTheMomentItIsBuilt) {
    BlockInstrument instrument(1.16);
    const auto method = std::make_shared<TLX60::MethodModel>();
    fillMethod(*method);
    const auto command = TLX60::SendTestMethodParams::create(instrument, TLX60::TubeTypeFactory::getFactory(),
                                                             method, nullptr);
    // Changed after the command was created. The 00 expected at offset 52 shows that the values
    // are read from the source when the line is built, not copied at creation.
    setValue(*method, L"Wet Tube", false);
    // No context: element 0xFF, whose tube is asked for.
    const std::wstring line = command->commandText();
    EXPECT_EQ(L"FF", line.substr(5, 2));
    EXPECT_EQ(L"00", line.substr(7 + 2 * 52, 2));
    // The first question of all is about 0xFF, so nothing was asked earlier about another element.
    EXPECT_EQ(0xFF, instrument.m_askedElements.front());

    const auto other = std::make_shared<TLX60::MethodModel>();
    // The value is set after the source has been exchanged, so the command must hold on to the new
    // model and no longer look at the first.
    command->SetParameterSource(other);
    setValue<std::uint8_t>(*other, L"Max Determinations", 9);
    EXPECT_EQ(L"09", command->commandText().substr(7 + 2 * 108, 2));

    // A command without a source refuses to build its line by an exception; it does not send a
    // block of zeros.
    command->SetParameterSource(nullptr);
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
}

// ---- Tube block ("CPU") ----

class TubeBlockTest : public ParameterBlocksTest {
protected:
    // The constants are powers of two, their negative and zero, which a float holds exactly. The
    // method is not set here, so the method number in the expected record is the command's own
    // default.
    static void fillTube(const ORVANTA_CMN::IConfigurable& command) {
        setValue(command, L"Tube SN", std::wstring(L"AB"));
        setValue<std::uint16_t>(command, L"Tube Type", kUbbelohdeTube);
        setValue<std::uint16_t>(command, L"Bucket Heater Duty Cycle", 50);
        setValue<std::uint16_t>(command, L"Tube Heater Duty Cycle", 100);
        setValue(command, L"B1 C Constant", 1.0f);
        setValue(command, L"B2 C Constant", 2.0f);
        setValue(command, L"B3 C Constant", 0.5f);
        setValue(command, L"B1 E Constant", -1.0f);
        setValue(command, L"B2 E Constant", 0.0f);
        setValue(command, L"B3 E Constant", 4.0f);
    }

    // The part common to all forms of the record: three C constants, three E constants, the method
    // and the tube type in bytes 0 to 27. What follows depends on the firmware, and the caller
    // adds it.
    static Record expectedConstants(std::size_t size) {
        Record record(size);
        const float constants[] = {1.0f, 2.0f, 0.5f, -1.0f, 0.0f, 4.0f};
        for (std::size_t i = 0; i < 6; ++i)
            record.putFloat(4 * i, constants[i]);
        record.put(24, 2, 2); // "BaseOils" is method 2
        record.put(26, kUbbelohdeTube, 2);
        return record;
    }

    static void addHeaterBoards(BlockInstrument& instrument, std::uint8_t element,
                                std::uint16_t mainFirmware) {
        // The main board gets index 0 and the motor board index 1. Firmware 6 hundredths is enough
        // for the heaters; DutyCyclesNeedBothBoardsToDriveTheHeaters shows that 5 is not.
        instrument.addBoard(element, TLX60::MicroBoardInfo::kMainMicroBoard, mainFirmware);
        instrument.addBoard(element, TLX60::MicroBoardInfo::kMotorControlBoard, 6);
    }
};

TEST_F(TubeBlockTest, TubeRecordTakesTheFormOfTheFirmware) {
    struct Case {
        double firmware;
        bool pauseSent;
        bool flagSent;
        std::size_t digits;
    };
    // The pairs 1.12 and 1.13 and 1.06 and 1.07 mark where the form changes: the pause byte is
    // filled from 1.13 on, and the flag after the record is sent from 1.07 on. 124 digits are 2
    // for the element, 120 for the record and 2 for the flag; without the flag it is 122.
    const Case cases[] = {
        {1.16, true, true, 124},  {1.13, true, true, 124},   {1.12, false, true, 124},
        {1.07, false, true, 124}, {1.06, false, false, 122},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        BlockInstrument instrument(c.firmware);
        addHeaterBoards(instrument, 0, 116);
        const auto command =
            TLX60::SendTubeParams::create(instrument, 0, true, TLX60::TubeTypeFactory::getFactory(),
                                          TLX60::TestActionFactory::getFactory(), nullptr);
        command->applyContext(L"0");
        fillTube(*command);
        Record record = expectedConstants(60);
        // The duty cycles are scaled to 16 bits: 50 % is 0x8000 and 100 % is 0xFFFF, the top of
        // the range.
        record.put(28, 0x8000, 2);
        record.put(30, 0xFFFF, 2);
        // One 16-bit unit for each letter, low byte first, starting at 32. Thirteen units end at
        // 58, where the pause byte stands.
        record.put(32, 0x0041, 2);
        record.put(34, 0x0042, 2);
        if (c.pauseSent)
            record.put(58, 1, 1);
        // The flag is the third argument of create(). It comes after the record and is not part of
        // its 60 bytes.
        const std::wstring line = command->commandText();
        EXPECT_EQ(L"/3CPU00" + record.hex() + (c.flagSent ? L"01" : L"") + L"\r", line);
        EXPECT_EQ(c.digits, line.size() - 6);
        EXPECT_EQ(L"0000803F", line.substr(7, 8));
        EXPECT_EQ(L"0080FFFF", line.substr(7 + 2 * 28, 8)); // 50 % and 100 %
    }
}

TEST_F(TubeBlockTest, EarliestTubeRecordHasNoHeatersAndATwelveUnitSerialNumber) {
    BlockInstrument instrument(1.05);
    addHeaterBoards(instrument, 0, 116);
    const auto command =
        TLX60::SendTubeParams::create(instrument, 0, true, TLX60::TubeTypeFactory::getFactory(),
                                      TLX60::TestActionFactory::getFactory(), nullptr);
    command->applyContext(L"0");
    fillTube(*command);
    // Without the duty cycles the serial number moves up to offset 28, and twelve units of 2 bytes
    // fill the record to its end: 28 + 24 = 52.
    Record record = expectedConstants(52);
    record.put(28, 0x0041, 2);
    record.put(30, 0x0042, 2);
    const std::wstring line = command->commandText();
    EXPECT_EQ(L"/3CPU00" + record.hex() + L"\r", line);
    EXPECT_EQ(106u, line.size() - 6);
}

TEST_F(TubeBlockTest, DutyCyclesNeedBothBoardsToDriveTheHeaters) {
    struct Case {
        const char* name;
        std::uint16_t mainFirmware; // 0: no boards
        std::uint16_t motorFirmware;
        const wchar_t* dutyCycles;
    };
    // Each board in turn stays one hundredth below what is needed while the other passes, so both
    // limits are tested on their own. The cycles set by fillTube() are then sent as zero, without
    // an exception.
    const Case cases[] = {
        {"both pass", 101, 6, L"0080FFFF"},
        {"main board 1.00", 100, 6, L"00000000"},
        {"motor board 0.05", 116, 5, L"00000000"},
        {"no boards", 0, 0, L"00000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockInstrument instrument(1.16);
        if (c.mainFirmware) {
            instrument.addBoard(1, TLX60::MicroBoardInfo::kMainMicroBoard, c.mainFirmware);
            instrument.addBoard(1, TLX60::MicroBoardInfo::kMotorControlBoard, c.motorFirmware);
        }
        const auto command =
            TLX60::SendTubeParams::create(instrument, 1, false, TLX60::TubeTypeFactory::getFactory(),
                                          TLX60::TestActionFactory::getFactory(), nullptr);
        command->applyContext(L"1");
        fillTube(*command);
        const std::wstring line = command->commandText();
        EXPECT_EQ(c.dutyCycles, line.substr(7 + 2 * 28, 8));
        // create() was given false, and the flag is still sent, as 00.
        EXPECT_EQ(L"00\r", line.substr(line.size() - 3));
    }
}

TEST_F(TubeBlockTest, DutyCycleAboveAHundredPercentIsRefusedNotWrapped) {
    BlockInstrument instrument(1.16);
    addHeaterBoards(instrument, 0, 116);
    const auto command =
        TLX60::SendTubeParams::create(instrument, 0, false, TLX60::TubeTypeFactory::getFactory(),
                                      TLX60::TestActionFactory::getFactory(), nullptr);
    command->applyContext(L"0");
    fillTube(*command);
    const std::wstring onePercent = L"8F02"; // 655
    // 1 % scales to 655, which is 0x028F and goes out as 8F 02.
    setValue<std::uint16_t>(*command, L"Tube Heater Duty Cycle", 1);
    EXPECT_EQ(onePercent, command->commandText().substr(7 + 2 * 30, 4));
    // 101 % scaled is 66190, which 16 bits would carry as 655, the same as 1 %.
    setValue<std::uint16_t>(*command, L"Tube Heater Duty Cycle", 101);
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
    // The tube heater is put back in range first; otherwise its old value would throw and the
    // bucket heater would not be tested.
    setValue<std::uint16_t>(*command, L"Tube Heater Duty Cycle", 0);
    setValue<std::uint16_t>(*command, L"Bucket Heater Duty Cycle", 101);
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
}

TEST_F(TubeBlockTest, SerialNumberIsRefusedBeyondItsLimit) {
    const struct {
        double firmware;
        std::size_t limit;
    } cases[] = {{1.16, 13}, {1.06, 13}, {1.05, 12}}; // the record's field, whole
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        BlockInstrument instrument(c.firmware);
        const auto command =
            TLX60::SendTubeParams::create(instrument, 0, false, TLX60::TubeTypeFactory::getFactory(),
                                          TLX60::TestActionFactory::getFactory(), nullptr);
        command->applyContext(L"0");
        // A serial number of full length fills the field without a closing zero.
        setValue(*command, L"Tube SN", std::wstring(c.limit, L'7'));
        const std::wstring line = command->commandText();
        // Low byte first, filling the field.
        std::wstring field;
        for (std::size_t i = 0; i < c.limit; ++i)
            field += L"3700";
        // The field begins at offset 32, or at 28 in the earliest form, which has no duty cycles
        // in front of it.
        EXPECT_EQ(field, line.substr(7 + 2 * (c.firmware > 1.05 ? 32 : 28), field.size()));
        // One character more is refused. It is not cut to fit, which would send the number of
        // another tube.
        setValue(*command, L"Tube SN", std::wstring(c.limit + 1, L'7'));
        EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
    }
}

TEST_F(TubeBlockTest, WithoutContextTheBoardsOfElementFFAreAsked) {
    BlockInstrument instrument(1.16);
    addHeaterBoards(instrument, 0, 116);
    const auto command =
        TLX60::SendTubeParams::create(instrument, 0, false, TLX60::TubeTypeFactory::getFactory(),
                                      TLX60::TestActionFactory::getFactory(), nullptr);
    // create() was given element 0 and may have asked about it. Clearing the list leaves just the
    // questions of commandText().
    instrument.m_askedElements.clear();
    const std::wstring line = command->commandText();
    EXPECT_EQ(L"/3CPUFF", line.substr(0, 7));
    EXPECT_EQ(L"00000000", line.substr(7 + 2 * 28, 8));
    ASSERT_FALSE(instrument.m_askedElements.empty());
    EXPECT_EQ(0xFF, instrument.m_askedElements.front());
}

// ---- Preheat block ("CPP") ----

TEST_F(ParameterBlocksTest, PreheatBlockPutsTheLongestTimeFirst) {
    // After the element come the type, the maximum time, the minimum time and the temperature, two
    // bytes each: 600 is 58 02, 300 is 2C 01 and 6000 hundredths are 70 17. Firmware from 1.06 on
    // gets two more bytes, which stay zero although a duty cycle of 50 is set; 1.05 gets none.
    const struct {
        double firmware;
        const wchar_t* line;
    } cases[] = {
        {1.16, L"/3CPP01020058022C0170170000\r"},
        {1.06, L"/3CPP01020058022C0170170000\r"},
        {1.05, L"/3CPP01020058022C017017\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        BlockInstrument instrument(c.firmware);
        const auto command = TLX60::SendPreheatParams::create(instrument, nullptr);
        command->applyContext(L"1");
        setValue<std::uint16_t>(*command, L"Preheat Type", 2);
        setValue<std::uint16_t>(*command, L"Max Preheat Time", 600);
        setValue<std::uint16_t>(*command, L"Min Preheat Time", 300);
        setValue(*command, L"Preheat Temperature", 60.0);
        setValue<std::uint16_t>(*command, L"Preheat Cresent Duty Cycle", 50); // not sent
        EXPECT_EQ(c.line, command->commandText());
        EXPECT_EQ(L"PP", command->commandType());
    }
}

TEST_F(ParameterBlocksTest, PreheatTemperatureOutsideItsRangeIsRefused) {
    // 655.37 is 65537 hundredths, which 16 bits would carry as 1, that is 0.01 degrees, so the
    // range has to be checked before the number is narrowed.
    const struct {
        double temperature;
        const wchar_t* field; // empty: refused
    } cases[] = {{37.999, L"D70E"}, {0.0, L"0000"}, {225.0, L"E457"},
                 {-10.5, L""},      {225.01, L""},  {655.37, L""}};
    BlockInstrument instrument(1.16);
    const auto command = TLX60::SendPreheatParams::create(instrument, nullptr);
    // No context is applied in this test, so the element is FF throughout. The untouched command
    // can already build its line.
    EXPECT_EQ(L"FF", command->commandText().substr(5, 2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temperature);
        setValue(*command, L"Preheat Temperature", c.temperature);
        if (*c.field)
            EXPECT_EQ(c.field, command->commandText().substr(7 + 2 * 6, 4));
        else
            EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
    }
    // A valid temperature again, so that the time is the cause of the next exception.
    setValue(*command, L"Preheat Temperature", 20.0);
    setValue<std::uint16_t>(*command, L"Max Preheat Time", 5001);
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
}

// ---- Bath temperature ("CBT") and tube wash ("CSW") ----

TEST_F(ParameterBlocksTest, BathTemperatureGoesInTruncatedThousandths) {
    BlockInstrument instrument(1.16);
    const auto command = TLX60::SetBathTemp::create(instrument, 0, nullptr);
    command->applyContext(L"0");
    // The line without changes: the target 204E0000 is 20000 thousandths, 20 degrees.
    EXPECT_EQ(L"/3CBT0000000000204E0000140000000000000000000000\r", command->commandText());
    setValue(*command, L"Target Temperature", 40.0);
    setValue(*command, L"Temperature Offset", -0.015);
    setValue<std::uint16_t>(*command, L"Temperature Units", 1);
    setValue(*command, L"Temperature Calibrated", true);
    // The target 40.0 is 40000, or 0x9C40, sent as 40 9C 00 00. The offset is signed: -0.015 is
    // -15, sent as F1 FF FF FF. The units take four bytes at the start, and the calibration flag
    // is a single byte at offset 16.
    EXPECT_EQ(L"/3CBT0001000000409C000014000000F1FFFFFF01000000\r", command->commandText());
    EXPECT_EQ(L"BT", command->commandType());
}

TEST_F(ParameterBlocksTest, CoolersFlagNeedsFirmwareAbove108) {
    for (const double firmware : {1.08, 1.09}) {
        SCOPED_TRACE(firmware);
        BlockInstrument instrument(firmware);
        const auto command = TLX60::SetBathTemp::create(instrument, 1, nullptr);
        setValue(*command, L"Use TE Coolers", true);
        const std::wstring line = command->commandText();
        EXPECT_EQ(L"FF", line.substr(5, 2));
        // Older firmware gets 00 for the flag, without an exception. The byte stays in the record,
        // so the length is 48 characters either way.
        EXPECT_EQ(firmware > 1.08 ? L"01" : L"00", line.substr(7 + 2 * 17, 2));
        EXPECT_EQ(48u, line.size());
    }
}

TEST_F(ParameterBlocksTest, BathTemperatureOutsideItsRangeIsRefused) {
    BlockInstrument instrument(1.16);
    const auto command = TLX60::SetBathTemp::create(instrument, 0, nullptr);
    setValue(*command, L"Target Temperature", 150.5);
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
    // The refused target has to go first, or it would throw again and the tolerance would not be
    // tested.
    setValue(*command, L"Target Temperature", 150.0);
    setValue(*command, L"Temperature Tolerance", 0.005);
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
}

TEST_F(ParameterBlocksTest, TubeWashOptionByte) {
    // The three top bits are the solvents, which are all on at the start: E0. "Skip Cup Evac" adds
    // 0x10 and "Use Default Params" 0x08, which makes F8. Firmware 1.00 is not sent the 0x08, even
    // though it was set, and gets F0.
    const struct {
        double firmware;
        bool allSet;
        const wchar_t* line;
    } cases[] = {
        {1.16, false, L"/3CSW02E0\r"},
        {1.16, true, L"/3CSW02F8\r"},
        {1.00, true, L"/3CSW02F0\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        BlockInstrument instrument(c.firmware);
        const auto command = TLX60::StartTubeWash::create(instrument, nullptr);
        command->applyContext(L"2");
        if (c.allSet)
            for (const wchar_t* key : {L"Use Solvent A", L"Use Solvent B", L"Use Solvent C", L"Skip Cup Evac",
                                       L"Use Default Params"})
                setValue(*command, key, true);
        EXPECT_EQ(c.line, command->commandText());
    }
    BlockInstrument instrument(1.16);
    const auto command = TLX60::StartTubeWash::create(instrument, nullptr);
    setValue(*command, L"Use Solvent B", false);
    setValue(*command, L"Skip Cup Evac", true);
    // Solvent B is bit 0x40: E0 without it is A0, and the skip bit 0x10 makes B0.
    EXPECT_EQ(L"/3CSWFFB0\r", command->commandText());
    const auto skip = command->getConfigParameter(L"Skip Cup Evac", 0);
    ASSERT_TRUE(skip);
    EXPECT_EQ(L"Bypass Initial Cup Evaculation", skip->itemDescription().label);
    EXPECT_EQ(L"Do not perform initial cup evacuation before wash.", skip->itemDescription().description);
}

// ---- Method name ("CMN") ----

TEST_F(ParameterBlocksTest, MethodNameEndsWithAZeroUnitAndTheDescriptionRunsOn) {
    BlockInstrument instrument(1.16);
    const auto command = TLX60::SendMethodName::create(instrument, 3, nullptr);
    command->applyContext(L"0");
    setValue(*command, L"Method Name", std::wstring(L"AB"));
    // The method number 3 goes low byte first (0300), but the letters go high byte first (0041),
    // unlike the serial number in the tube block. The zero unit after the name is sent even when
    // no description follows.
    EXPECT_EQ(L"/3CMN00030000410042"
              L"0000\r",
              command->commandText());
    setValue(*command, L"Method Description", std::wstring(L"\u00E9!"));
    EXPECT_EQ(L"/3CMN00030000410042"
              L"0000"
              L"00E90021\r",
              command->commandText());
    // An empty name still leaves its zero unit, so the description cannot be taken for the name.
    setValue(*command, L"Method Name", std::wstring());
    EXPECT_EQ(L"/3CMN000300"
              L"0000"
              L"00E90021\r",
              command->commandText());
    EXPECT_EQ(L"MN", command->commandType());
}

TEST_F(ParameterBlocksTest, MethodNameTextsAreRefusedBeyondTheirLimits) {
    BlockInstrument instrument(1.16);
    const auto command = TLX60::SendMethodName::create(instrument, 0, nullptr);
    setValue(*command, L"Method Name", std::wstring(30, L'N'));
    setValue(*command, L"Method Description", std::wstring(256, L'D'));
    // The start of the line, the element, the method number, 30 letters, the zero unit, 256
    // letters and the carriage return. The description has no zero unit of its own.
    EXPECT_EQ(5u + 2 + 4 + 4 * 30 + 4 + 4 * 256 + 1, command->commandText().size());
    setValue(*command, L"Method Name", std::wstring(31, L'N'));
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
    // The length 3 is needed, because a wstring made from the literal alone would stop at the
    // zero. Sent as it is, such a name would end after "A" and the "B" would run into the
    // description.
    setValue(*command, L"Method Name", std::wstring(L"A\0B", 3));
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
    // A valid name again, so that the description, one letter too long, is the cause of the last
    // exception.
    setValue(*command, L"Method Name", std::wstring(L"AB"));
    setValue(*command, L"Method Description", std::wstring(257, L'D'));
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
}

// ---- Pull sample ("CSP") ----

TEST_F(ParameterBlocksTest, PullSampleSendsTheTubeSensorsOfItsElement) {
    // In order: element, sample position from the context, number of sensors, target bulb,
    // determination in two bytes, pull time in two bytes and, from firmware 1.06 on, the
    // default-parameters flag. 1.05 gets the same line without the last byte.
    const struct {
        double firmware;
        std::uint16_t determination;
        const wchar_t* line;
    } cases[] = {
        {1.16, 1, L"/3CSP010403040100000000\r"},
        {1.06, 1, L"/3CSP010403040100000000\r"},
        {1.05, 1, L"/3CSP0104030401000000\r"},
        {1.16, 0xFFFF, L"/3CSP01040300FFFF000000\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.firmware << " " << c.determination);
        BlockInstrument instrument(c.firmware);
        instrument.setSensors(1, 3);
        const auto command = TLX60::PullSample::create(instrument, c.determination, nullptr);
        command->applyContext(L"1,4,0");
        // Both bytes of the determination are FF in this case, and the target bulb is set to 0 to
        // show that this value is sent too and not replaced by the automatic choice 04.
        if (c.determination == 0xFFFF)
            setValue<std::uint16_t>(*command, L"Target Bulb", 0);
        EXPECT_EQ(c.line, command->commandText());
        EXPECT_EQ(L"SP", command->commandType());
    }
}

TEST_F(ParameterBlocksTest, PullSampleParametersAndTheirPlaces) {
    BlockInstrument instrument(1.16);
    const auto command = TLX60::PullSample::create(instrument, 2, nullptr);
    command->applyContext(L"0,13");
    setValue<std::uint16_t>(*command, L"Target Bulb", 2);
    setValue<std::uint16_t>(*command, L"Pull Time", 0x1234);
    setValue(*command, L"Use Default Params", true);
    // 13 from the context is 0D, 04 is the default number of sensors, and the pull time 0x1234
    // goes out as 34 12. The bulb is a 16-bit item but takes one byte here.
    EXPECT_EQ(L"/3CSP000D04020200341201\r", command->commandText());
    std::vector<ORVANTA_CMN::ItemDescription> listed;
    // Even the lowest access level sees all three parameters, and the order of the list is checked
    // as well.
    command->configParameters(listed, std::wstring(), ORVANTA_CMN::UserAccessLevel0, 0);
    ASSERT_EQ(3u, listed.size());
    EXPECT_EQ(L"Target Bulb", listed[0].key);
    EXPECT_EQ(L"Test", listed[0].classification);
    EXPECT_EQ(L"Pull Time", listed[1].key);
    EXPECT_EQ(L"Simulated Test Times", listed[1].classification);
    EXPECT_EQ(L"Use Default Params", listed[2].key);
    // The bulb goes as chosen automatically unless the action says otherwise.
    const auto fresh = TLX60::PullSample::create(instrument, 1, nullptr);
    fresh->applyContext(L"1,1");
    EXPECT_EQ(L"04", fresh->commandText().substr(11, 2));
}

TEST_F(ParameterBlocksTest, PullSampleNeedsAnElementThatIsABath) {
    BlockInstrument instrument(1.16);
    const auto command = TLX60::PullSample::create(instrument, 1, nullptr);
    // Without a context the element is 0xFF. Other commands send that, but this one refuses it,
    // just as it refuses element 2 below; the lines above are built for 0 and 1.
    EXPECT_THROW(command->commandText(), HVXCMN::HVXInvalidArgumentException);
    const auto other = TLX60::PullSample::create(instrument, 1, nullptr);
    other->applyContext(L"2,1,0");
    EXPECT_THROW(other->commandText(), HVXCMN::HVXInvalidArgumentException);
}

} // namespace
