/*
 * Exercises the method model: which parameters it lists for a classification, access level and
 * bulb count, and how labels, ranges and units follow other data. Most tests build a model,
 * optionally register boards, list the parameters and then read single items by key. The listing
 * is more than a query here, because the board tests run it after the boards have changed and
 * before they read the labels and ranges. Items are cast to their concrete numeric types where a
 * test needs the stored value rather than its text.
 */
#include "tlx60/model/MethodModel.h"

#include "framework/IConvertibleParameter.h"
#include "framework/NumericDataItems.h"
#include "platform/system/Resources.h"
#include "tlx60/model/MicroBoardInfo.h"
#include "tlx60/model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace {

using ORVANTA_CMN::ItemDescription;
using TLX60::MethodModel;
using TLX60::MicroBoardInfo;
using TLX60::ModelTest::contains;
using TLX60::ModelTest::keysOf;

// Packs two characters into one word, the first in the high byte: revision(' ', 'E') is 0x20 and
// 0x45, so 0x2045. The inner casts keep a negative char from spreading its sign bits into the
// other byte.
constexpr std::uint16_t revision(char first, char second) {
    return std::uint16_t((std::uint8_t(first) << 8) | std::uint8_t(second));
}

class MethodModelTest : public ::testing::Test {
protected:
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override { platform::resources::setLanguageOverride(""); }

    // Returns the keys in listing order. The board tests also call it and drop the result, because
    // they expect labels and ranges to be up to date once the listing has run.
    static std::vector<std::wstring> list(const MethodModel& model, const std::wstring& classification,
                                          ORVANTA_CMN::UserAccessLevel level) {
        std::vector<ItemDescription> items;
        model.configParameters(items, classification, level, 0);
        return keysOf(items);
    }

    // Registers the board under the name it derives from its own kind, so a second board of the
    // same kind takes the place of the first. Firmware is given in hundredths: 116 stands for
    // 1.16.
    static void addBoard(MethodModel& model, std::uint16_t kind, std::uint16_t rev, std::uint16_t firmware) {
        const auto board = std::make_shared<const MicroBoardInfo>(kind, rev, firmware, 0);
        model.addMicroBoard(board->boardName(), board);
    }
};

TEST_F(MethodModelTest, ListsByClassificationLevelAndBulbs) {
    // The count pins the size of the listing, while the two key lists only sample it. The numbers
    // fit together: 8 Test, 24 Wash, 12 Restricted, 8 Drop Criteria and 20 Test Temps make 72 of
    // the 75, so three more need level 3. At level 0 the 21 entries are the 20 test temperatures
    // and Wet Tube. With fewer bulbs the total falls from 75 to 68 and 62, and Min B2 Fill Time
    // goes as soon as the third bulb does.
    const struct {
        const wchar_t* classification;
        ORVANTA_CMN::UserAccessLevel level;
        std::uint8_t bulbs;
        std::size_t count;
        std::vector<std::wstring> listed;
        std::vector<std::wstring> notListed;
    } cases[] = {
        {L"", ORVANTA_CMN::UserAccessLevel3, MethodModel::kAllBulbs, 75, {L"Wet Tube", L"Test Temp 20"}, {}},
        {L"",
         ORVANTA_CMN::UserAccessLevel0,
         MethodModel::kAllBulbs,
         21,
         {L"Wet Tube", L"Test Temp 1"},
         {L"B1 Soak Time"}},
        {L"Test",
         ORVANTA_CMN::UserAccessLevel2,
         MethodModel::kAllBulbs,
         8,
         {L"Preheat Type"},
         {L"Max Preheat Time", L"Preheat Temperature Units", L"Preheat Cresent Duty Cycle"}},
        {L"Wash",
         ORVANTA_CMN::UserAccessLevel2,
         MethodModel::kAllBulbs,
         24,
         {L"BPipe Dry Time"},
         {L"Wet Tube"}},
        {L"Restricted",
         ORVANTA_CMN::UserAccessLevel3,
         MethodModel::kAllBulbs,
         12,
         {L"Sample Draw Delay"},
         {}},
        {L"Drop Criteria", ORVANTA_CMN::UserAccessLevel2, MethodModel::kAllBulbs, 8, {L"Use Either"}, {}},
        {L"Test Temps", ORVANTA_CMN::UserAccessLevel0, MethodModel::kAllBulbs, 20, {L"Test Temp 20"}, {}},
        {L"Miscellaneous", ORVANTA_CMN::UserAccessLevel3, MethodModel::kAllBulbs, 0, {}, {}},
        {L"",
         ORVANTA_CMN::UserAccessLevel3,
         1,
         62,
         {L"B1 Soak Time", L"B1 Overdraw Time"},
         {L"B2 Soak Time", L"B3 Soak Time", L"B2 Solvent A Washes", L"B3 Solvent C Washes",
          L"B2 Overdraw Time", L"B3 Vent Drain Time", L"Min B2 Fill Time"}},
        {L"",
         ORVANTA_CMN::UserAccessLevel3,
         2,
         68,
         {L"B2 Soak Time", L"B2 Vent Drain Time"},
         {L"B3 Soak Time", L"B3 Overdraw Time", L"Min B2 Fill Time"}},
        {L"", ORVANTA_CMN::UserAccessLevel3, 3, 75, {L"B3 Soak Time", L"Min B2 Fill Time"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "classification '" << c.classification << "' level " << c.level
                                        << " bulbs " << int(c.bulbs));
        // The bulb count is fixed at construction, so every row needs a model of its own.
        const MethodModel model(1.16, c.bulbs);
        const std::vector<std::wstring> keys = list(model, c.classification, c.level);
        EXPECT_EQ(keys.size(), c.count);
        for (const std::wstring& key : c.listed)
            EXPECT_TRUE(contains(keys, key)) << key;
        for (const std::wstring& key : c.notListed)
            EXPECT_FALSE(contains(keys, key)) << key;
    }
}

TEST_F(MethodModelTest, ListsInIdentifierOrderWithClassifications) {
    const MethodModel model(1.16, MethodModel::kAllBulbs);
    std::vector<ItemDescription> items;
    model.configParameters(items, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    ASSERT_EQ(items.size(), 75u);
    // Identifiers run from 100 without gaps in listing order, so the 75 entries end at 174. A
    // parameter inserted in the middle shifts the identifiers after it and fails here.
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(model.getConfigParameter(items[i].key, 0)->id(), 100 + i) << items[i].key;

    std::vector<std::wstring> classifications;
    // The comparison covers the order as well. Miscellaneous is not among the names, which agrees
    // with the row above that lists nothing for it.
    model.classifications(classifications);
    EXPECT_EQ(classifications,
              (std::vector<std::wstring>{L"Test", L"Wash", L"Restricted", L"Drop Criteria", L"Test Temps"}));
}

TEST_F(MethodModelTest, SampleDrawDelayFollowsFirmware) {
    // The two versions lie on either side of the change: 1.02 still asks for level 3, while 1.03
    // lets level 2 see the parameter.
    EXPECT_EQ(MethodModel(1.02, 2).getConfigParameter(L"Sample Draw Delay", 0)->userAccessLevel(),
              ORVANTA_CMN::UserAccessLevel3);
    EXPECT_EQ(MethodModel(1.03, 2).getConfigParameter(L"Sample Draw Delay", 0)->userAccessLevel(),
              ORVANTA_CMN::UserAccessLevel2);
}

TEST_F(MethodModelTest, BoardDataSetsOverdrawAndPreheatRanges) {
    const std::vector<std::wstring> fullPreheat = {L"0.00", L"225.00"};
    const std::vector<std::wstring> narrowPreheat = {L"40.00", L"125.00"};
    const std::vector<std::wstring> percent = {L"0", L"200"};
    // Two independent effects are tabulated. The overdraw times become percentages with 0 to 200
    // for a main board at 1.16, but not yet at 1.14. The preheat range widens from 40–125 to 0–225
    // in the rows with motor board revision E or F, and stays narrow for revision D and without
    // boards.
    const struct {
        const char* name;
        // An empty optional means that the board is not registered at all, which is different from
        // a board reporting version 0.
        std::optional<std::uint16_t> mainFirmware;
        std::optional<std::uint16_t> motorRevision;
        const wchar_t* overdrawLabel;
        std::vector<std::wstring> b1Range;
        std::vector<std::wstring> b2Range;
        std::vector<std::wstring> preheatRange;
    } cases[] = {
        {"no boards", {}, {}, L"Bulb 1 Overdraw Time", {L"0", L"100"}, {L"0", L"60"}, narrowPreheat},
        {"firmware 1.05, revision D",
         105,
         revision(' ', 'D'),
         L"Bulb 1 Overdraw Time",
         {L"0", L"100"},
         {L"0", L"60"},
         narrowPreheat},
        {"firmware 1.09, revision E",
         109,
         revision(' ', 'E'),
         L"Bulb 1 Overdraw Time",
         {L"0", L"100"},
         {L"0", L"60"},
         fullPreheat},
        {"firmware 1.14, revision F",
         114,
         revision(' ', 'F'),
         L"Bulb 1 Overdraw Time",
         {L"0", L"100"},
         {L"0", L"60"},
         fullPreheat},
        {"firmware 1.16, revision E", 116, revision(' ', 'E'), L"Bulb 1 Overdraw %", percent, percent,
         fullPreheat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The model's own version stays at 1.16 in every row, so the differences between rows come
        // from the boards and not from the constructor argument.
        MethodModel model(1.16, MethodModel::kAllBulbs);
        if (c.mainFirmware)
            addBoard(model, MicroBoardInfo::kMainMicroBoard, revision(' ', 'A'), *c.mainFirmware);
        if (c.motorRevision)
            addBoard(model, MicroBoardInfo::kMotorControlBoard, *c.motorRevision, 100);
        // Run for its effect on the items; the labels and ranges below are read after it.
        list(model, L"", ORVANTA_CMN::UserAccessLevel3);
        const auto b1 = model.getConfigParameter(L"B1 Overdraw Time", 0);
        EXPECT_EQ(b1->itemDescription().label, c.overdrawLabel);
        // Only the label changes to a percentage. The key and classification stay, so lookups by
        // key work for either firmware.
        EXPECT_EQ(b1->itemDescription().key, L"B1 Overdraw Time");
        EXPECT_EQ(b1->itemDescription().classification, L"Restricted");
        EXPECT_EQ(b1->acceptableValues(), c.b1Range);
        EXPECT_EQ(model.getConfigParameter(L"B2 Overdraw Time", 0)->acceptableValues(), c.b2Range);
        EXPECT_EQ(model.getConfigParameter(L"Preheat Temperature", 0)->acceptableValues(), c.preheatRange);
    }
}

TEST_F(MethodModelTest, BoardDependentRangesFollowTheCurrentBoards) {
    MethodModel model(1.16, MethodModel::kAllBulbs);
    // Both items are fetched before any board is known and kept to the end. The later checks
    // therefore prove that the model updates its existing items instead of replacing them, and
    // that pointers held by a caller stay current.
    const auto overdraw = model.getConfigParameter(L"B3 Overdraw Time", 0);
    const auto preheat = model.getConfigParameter(L"Preheat Temperature", 0);
    // 7 lies inside both the 0 to 60 and the 0 to 200 range, so the change of range gives no
    // reason to alter it.
    dynamic_cast<ORVANTA_CMN::UINT8DataItem&>(*overdraw).setDataValue(7);

    addBoard(model, MicroBoardInfo::kMainMicroBoard, revision(' ', 'A'), 116);
    list(model, L"Restricted", ORVANTA_CMN::UserAccessLevel3);
    EXPECT_EQ(overdraw->itemDescription().label, L"Bulb 3 Overdraw %");
    EXPECT_EQ(overdraw->toString(L""), L"7"); // the same item, value kept
    list(model, L"Test", ORVANTA_CMN::UserAccessLevel3);
    // The main board at 1.16 does not widen the preheat range by itself; no motor board has been
    // registered yet.
    EXPECT_EQ(preheat->acceptableValues(), (std::vector<std::wstring>{L"40.00", L"125.00"}));

    // Boards reported again after a change: the ranges follow them both ways.
    addBoard(model, MicroBoardInfo::kMainMicroBoard, revision(' ', 'A'), 109);
    // Same main board name as before, now at 1.09, which turns the overdraw back into a time. The
    // motor board at revision E is new and opens the full preheat range.
    addBoard(model, MicroBoardInfo::kMotorControlBoard, revision(' ', 'E'), 100);
    list(model, L"", ORVANTA_CMN::UserAccessLevel3);
    EXPECT_EQ(overdraw->itemDescription().label, L"Bulb 3 Overdraw Time");
    EXPECT_EQ(overdraw->acceptableValues(), (std::vector<std::wstring>{L"0", L"60"}));
    EXPECT_EQ(preheat->acceptableValues(), (std::vector<std::wstring>{L"0.00", L"225.00"}));
}

TEST_F(MethodModelTest, SoakTimesShowInTheChosenUnit) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    // Soak times are stored in seconds and divided by the chosen unit for display, without
    // rounding: 150 s in minutes shows 2, and 3599 s in hours shows 0. Entry multiplies back, so 3
    // minutes stores 180. In the last row 2000000 hours would be 7200000000 s, beyond the
    // 4294967295 that 32 bits hold, so the largest value is stored.
    const struct {
        std::uint16_t unit;
        std::uint32_t stored;
        const wchar_t* shown;
        const wchar_t* entered;
        std::uint32_t storedAfterEntry;
    } cases[] = {
        {ORVANTA_CMN::TimeSeconds, 150, L"150", L"45", 45},
        {ORVANTA_CMN::TimeMinutes, 120, L"2", L"3", 180},
        {ORVANTA_CMN::TimeMinutes, 150, L"2", L"0", 0}, // the remainder is dropped
        {ORVANTA_CMN::TimeHours, 7200, L"2", L"1", 3600},
        {ORVANTA_CMN::TimeHours, 3599, L"0", L"2000000", kMax}, // saturates, never wraps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " stored " << c.stored);
        const MethodModel model;
        // The unit is itself a parameter of the same model, and the soak items follow it without
        // being told. It is set first because both display and entry depend on it.
        dynamic_cast<ORVANTA_CMN::UINT16DataItem&>(*model.getConfigParameter(L"Soak Time Units", 0))
            .setDataValue(c.unit);
        for (const wchar_t* key : {L"B1 Soak Time", L"B2 Soak Time", L"B3 Soak Time"}) {
            const auto parameter = model.getConfigParameter(key, 0);
            auto& item = dynamic_cast<ORVANTA_CMN::UINT32DataItem&>(*parameter);
            item.setDataValue(c.stored);
            // With the flag the text is in the chosen unit; the overload without it, on the next
            // check, gives the stored seconds whatever the unit is.
            EXPECT_EQ(item.toString(true, L""), c.shown) << key;
            EXPECT_EQ(item.toString(L""), std::to_wstring(c.stored)) << key;
            // The same flag makes the entered text count as the chosen unit, so it is converted to
            // seconds before it is stored.
            item.setValue(true, c.entered, false);
            EXPECT_EQ(item.getValue(), c.storedAfterEntry) << key;
        }
    }
}

TEST_F(MethodModelTest, TestTemperaturesAreUnsetUntilWritten) {
    const MethodModel model(1.16, 2);
    const auto last = model.getConfigParameter(L"Test Temp 20", 0);
    ASSERT_TRUE(last);
    // An unwritten test temperature holds a marker value, so code that reads one has to compare
    // with this constant before using it as a temperature.
    EXPECT_EQ(dynamic_cast<ORVANTA_CMN::DoubleDataItem&>(*last).getValue(), MethodModel::kNoTestTemperature);
    EXPECT_EQ(last->itemDescription().label, L"Test Temp 20");
    // The last of the 75 identifiers that start at 100.
    EXPECT_EQ(last->id(), 174u);
    // A number past the last temperature and a key in the wrong case both give a null pointer, not
    // an exception.
    EXPECT_FALSE(model.getConfigParameter(L"Test Temp 21", 0));
    EXPECT_FALSE(model.getConfigParameter(L"test temp 1", 0));
}

TEST_F(MethodModelTest, KeepsBoardsByName) {
    MethodModel model;
    // Kind 7 is not one of the known boards, so its derived name is UnIdentified. The model does
    // not keep such a board: the queries below answer as they do for one never reported.
    const auto unidentified = std::make_shared<const MicroBoardInfo>(7, revision(' ', 'Z'), 120, 3);
    model.addMicroBoard(unidentified->boardName(), unidentified);
    // An empty name must at least be accepted without an exception.
    model.addMicroBoard(L"", unidentified);
    EXPECT_EQ(model.microBoardRevision(L"UnIdentified"), L"");
    EXPECT_EQ(model.microBoardFirmwareVersion(L"UnIdentified"), 0.0);

    addBoard(model, MicroBoardInfo::kValveControlBoard, revision(' ', 'C'), 112);
    // The second report under the same name replaces the first, so revision and firmware both come
    // from the newer one.
    addBoard(model, MicroBoardInfo::kValveControlBoard, revision('B', '1'), 115);
    EXPECT_EQ(model.microBoardRevision(L"Valve Control Board"), L"B1");
    // The doubles are compared exactly, so 115 has to convert to the very value that the literal
    // 1.15 has.
    EXPECT_EQ(model.microBoardFirmwareVersion(L"Valve Control Board"), 1.15);
    EXPECT_EQ(model.microBoardOptions(L"Valve Control Board"), L"0");
    // A board that was not reported reads as version 0.0, so callers need no separate test for its
    // presence.
    EXPECT_EQ(model.microBoardFirmwareVersion(L"Main Micro Board"), 0.0);
}

} // namespace
