/*
 * Checks a bath model together with its test methods through the public calls, on baths that
 * makeBath builds for a given firmware version and, where it matters, a tube. The tests set
 * options, boards or units first and then read items back, because those settings decide which
 * items are listed and with what ranges, levels and texts. Items are reached by key, or by a path
 * of method name, separator and key. Several tests also pin down what is shared between bath and
 * methods, such as the lock, and what is independent, such as copies.
 */
#include "tlx60/model/BathModel.h"

#include "framework/IChild.h"
#include "framework/IConvertibleParameter.h"
#include "framework/NumericDataItems.h"
#include "kincore/KVTestMethod.h"
#include "platform/system/Resources.h"
#include "tlx60/model/MethodModel.h"
#include "tlx60/model/ParameterPaths.h"
#include "tlx60/model/tests/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using ORVANTA_CMN::ItemDescription;
using TLX60::MicroBoardInfo;
using TLX_62::BathModel;
using namespace TLX60::ModelTest;

// The separator as a string, so that it can be joined to literals when a path is built.
const std::wstring kSeparator(1, TLX60::kParameterPathSeparator);

class BathModelTest : public ::testing::Test {
protected:
    // Labels and names are compared with English texts, so the language is fixed before each test.
    void SetUp() override { platform::resources::setLanguageOverride("en"); }
    void TearDown() override { platform::resources::setLanguageOverride(""); }

    // Keys of the items the bath lists for a classification, in the order listed. The level
    // defaults to 3, so a test names one only when it wants another.
    static std::vector<std::wstring>
    list(const BathModel& bath, const std::wstring& classification,
         ORVANTA_CMN::UserAccessLevel level = ORVANTA_CMN::UserAccessLevel3) {
        std::vector<ItemDescription> items;
        bath.configParameters(items, classification, level);
        return keysOf(items);
    }

    // Writes the number directly, without parsing text or converting units. The cast to a
    // reference throws std::bad_cast if the item is not a double, so a wrong key type cannot pass
    // unnoticed.
    static void setDouble(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& parameter, double value) {
        dynamic_cast<ORVANTA_CMN::DoubleDataItem&>(*parameter).setDataValue(value);
    }

    // Reaches the model behind a method by way of its child accessor. The result is a plain
    // reference that owns nothing, so callers keep the bath alive while they use it.
    static TLX60::MethodModel& methodModel(const BathModel& bath, const std::wstring& name) {
        auto& accessor = dynamic_cast<ORVANTA_CMN::IChildAccessor&>(*bath.getTestMethodByName(name));
        return dynamic_cast<TLX60::MethodModel&>(accessor.retrieveChild(L""));
    }
};

TEST_F(BathModelTest, FirmwareChoosesLevelsLengthsAndTubeTypes) {
    using ORVANTA_CMN::UserAccessLevel0;
    using ORVANTA_CMN::UserAccessLevel2;
    using ORVANTA_CMN::UserAccessLevel3;
    // Neighbouring rows bracket each change: serial length and duty cycle level between 1.05 and
    // 1.06, coolers and tube types 5 and 9 between 1.08 and 1.09, the pause level between 1.12 and
    // 1.13, tube types 7 and 8 between 1.13 and 1.14. A moved threshold fails in the row beside
    // it.
    const struct {
        double firmware;
        ORVANTA_CMN::UserAccessLevel coolers;
        const wchar_t* tubeSerialLength;
        ORVANTA_CMN::UserAccessLevel dutyCycle;
        ORVANTA_CMN::UserAccessLevel endOfTrayPause;
        std::vector<std::wstring> tubeTypes;
    } cases[] = {
        {1.05, UserAccessLevel3, L"12", UserAccessLevel3, UserAccessLevel3, {L"1", L"2"}},
        {1.06, UserAccessLevel3, L"13", UserAccessLevel2, UserAccessLevel3, {L"1", L"2"}},
        {1.08, UserAccessLevel3, L"13", UserAccessLevel2, UserAccessLevel3, {L"1", L"2"}},
        {1.09, UserAccessLevel0, L"13", UserAccessLevel2, UserAccessLevel3, {L"1", L"2", L"5", L"9"}},
        {1.12, UserAccessLevel0, L"13", UserAccessLevel2, UserAccessLevel3, {L"1", L"2", L"5", L"9"}},
        {1.13, UserAccessLevel0, L"13", UserAccessLevel2, UserAccessLevel2, {L"1", L"2", L"5", L"9"}},
        {1.14,
         UserAccessLevel0,
         L"13",
         UserAccessLevel2,
         UserAccessLevel2,
         {L"1", L"2", L"5", L"7", L"8", L"9"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "firmware " << c.firmware);
        const auto bath = makeBath(c.firmware);
        EXPECT_EQ(bath->getParameter(L"Use TE Coolers")->userAccessLevel(), c.coolers);
        // The length is the first acceptable value; at() throws on an empty list instead of
        // reading past its end.
        EXPECT_EQ(bath->getParameter(L"Tube SN")->acceptableValues().at(0), c.tubeSerialLength);
        EXPECT_EQ(bath->getParameter(L"Bucket Heater Duty Cycle")->userAccessLevel(), c.dutyCycle);
        EXPECT_EQ(bath->getParameter(L"End Of Tray Pause")->userAccessLevel(), c.endOfTrayPause);
        EXPECT_EQ(bath->getParameter(L"Tube Type")->acceptableValues(), c.tubeTypes);
    }
}

TEST_F(BathModelTest, ListsItsParametersInIdentifierOrder) {
    const auto bath = makeBath(1.16);
    // Without this option the cooler item is left out and the listing has 40 entries, not 41.
    bath->setOptions(BathModel::kCoolersInstalled);
    const std::vector<std::wstring> keys = list(*bath, L"");
    ASSERT_EQ(keys.size(), 41u);
    // An item's identifier equals its place in the full listing, so the identifiers run from 0 to
    // 40 without a gap.
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(bath->getParameter(keys[i])->id(), i) << keys[i];
    // Comparing whole vectors checks the order as well as the content.
    EXPECT_EQ(
        list(*bath, L"Temperature", ORVANTA_CMN::UserAccessLevel1),
        (std::vector<std::wstring>{L"Use TE Coolers", L"Temperature Offset", L"Temperature Calibrated"}));
    EXPECT_EQ(list(*bath, L"DefaultWash").size(), 24u);

    // The default method is chosen among the factory's methods, the null method left out.
    EXPECT_EQ(bath->getParameter(L"Default Method")->toString(L""), L"BaseOils");
    // Asked with false, the choices are method keys: "BaseOils", not the label "Base Oils".
    EXPECT_EQ(dynamic_cast<ORVANTA_CMN::IConvertibleParameter&>(*bath->getParameter(L"Default Method"))
                  .acceptableValues(false),
              (std::vector<std::wstring>{L"CheckStandard", L"BaseOils", L"Additives", L"UserKV1"}));
}

TEST_F(BathModelTest, ShowsCoolersOnlyWhenInstalled) {
    // Both conditions are needed: firmware 1.09 or later and the cooler option. The first row
    // lacks the firmware, the last lacks the option.
    const struct {
        double firmware;
        std::uint16_t options;
        bool shown;
    } cases[] = {
        {1.08, BathModel::kCoolersInstalled, false},
        {1.09, BathModel::kCoolersInstalled, true},
        {1.09, BathModel::kPreheatInstalled, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "firmware " << c.firmware << " options " << c.options);
        const auto bath = makeBath(c.firmware);
        bath->setOptions(c.options);
        EXPECT_EQ(contains(list(*bath, L"Temperature"), L"Use TE Coolers"), c.shown);
        // The whole listing shrinks by exactly one, so the cooler item is the only one that these
        // cases hide.
        EXPECT_EQ(list(*bath, L"").size(), c.shown ? 41u : 40u);
    }
}

TEST_F(BathModelTest, TargetTemperatureRangeFollowsTheMainBoard) {
    // The ranges are compared as texts, so decimals count: the full range has two, the narrow one
    // none.
    const std::vector<std::wstring> narrow = {L"20", L"150"};
    const std::vector<std::wstring> full = {L"15.00", L"150.00"};
    const struct {
        std::optional<std::uint16_t> mainFirmware;
        std::vector<std::wstring> range;
    } cases[] = {{{}, narrow}, {105, narrow}, {107, narrow}, {108, full}, {109, full}, {116, full}};
    // The bath's own firmware stays at 1.16 throughout, so only the main board's version can move
    // the range. It changes between 107 and 108, and a bath with no board reported gets the narrow
    // range.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "main board " << c.mainFirmware.value_or(0));
        const auto bath = makeBath(1.16);
        if (c.mainFirmware)
            bath->addMicroBoard(MicroBoardInfo::kMainMicroBoard, 0x2041, *c.mainFirmware, 0);
        // The result is dropped; the call stands here so that the range is read as it is after a
        // listing.
        list(*bath, L"Temperature");
        EXPECT_EQ(bath->getParameter(L"Target Temperature")->acceptableValues(), c.range);
    }

    // A board list reported again widens a range narrowed before.
    const auto bath = makeBath(1.16);
    // The same bath is first narrowed by version 107, then cleared and given 116, which shows that
    // narrowing does not stick.
    bath->addMicroBoard(MicroBoardInfo::kMainMicroBoard, 0x2041, 107, 0);
    list(*bath, L"Temperature");
    bath->clearMicroBoards();
    bath->addMicroBoard(MicroBoardInfo::kMainMicroBoard, 0x2041, 116, 0);
    list(*bath, L"Temperature");
    EXPECT_EQ(bath->getParameter(L"Target Temperature")->acceptableValues(), full);
}

TEST_F(BathModelTest, VeltraTubesHaveNoBPipe) {
    // Three of the five BPipe parameters stand for the group. The size check below covers the rest
    // for the method's wash: 24 - 5 = 19.
    const std::vector<std::wstring> bPipe = {L"Wash BPipe", L"BPipe Solvent A Washes", L"BPipe Dry Time"};
    for (const std::uint16_t tube : {kTwoBulbTube, kTwoBulbVeltraTube, kSingleBulbVeltraTube}) {
        SCOPED_TRACE(testing::Message() << "tube " << tube);
        const auto bath = makeBath(1.16, tube);
        const bool veltra = tube != kTwoBulbTube;
        const std::vector<std::wstring> defaultWash = list(*bath, L"DefaultWash");
        // A classification can be a path too: here the wash items of one method, not those of the
        // bath's default wash.
        const std::vector<std::wstring> methodWash = list(*bath, L"BaseOils" + kSeparator + L"Wash");
        EXPECT_EQ(methodWash.size(), veltra ? 19u : 24u);
        for (const std::wstring& key : bPipe) {
            EXPECT_EQ(contains(defaultWash, key), !veltra) << key;
            EXPECT_EQ(contains(methodWash, key), !veltra) << key;
        }
    }
}

TEST_F(BathModelTest, ResolvesMethodPaths) {
    const auto bath = makeBath(1.16);
    const auto preheat = bath->getParameter(L"BaseOils" + kSeparator + L"Preheat Temperature");
    ASSERT_TRUE(preheat);
    // Compares pointers: the path leads to the very item the method holds, so a change through
    // either is seen by both.
    EXPECT_EQ(preheat, methodModel(*bath, L"BaseOils").getConfigParameter(L"Preheat Temperature", 0));
    EXPECT_NE(preheat, bath->getParameter(L"GasOils" + kSeparator + L"Preheat Temperature"));
    // A path that leads nowhere answers a null pointer and does not throw. The cases are an
    // unknown method, a method without the parameter, a key broken by a second separator, and a
    // method's key given without its method.
    EXPECT_FALSE(bath->getParameter(L"Nothing" + kSeparator + L"Preheat Temperature"));
    EXPECT_FALSE(bath->getParameter(L"Null Action" + kSeparator + L"Preheat Temperature"));
    EXPECT_FALSE(bath->getParameter(L"BaseOils" + kSeparator + L"Preheat" + kSeparator + L"Temperature"));
    EXPECT_FALSE(bath->getParameter(L"Preheat Temperature"));
    std::vector<ItemDescription> none;
    // An unknown method in a classification likewise adds nothing to the list.
    bath->configParameters(none, L"Nothing" + kSeparator + L"Test", ORVANTA_CMN::UserAccessLevel3);
    EXPECT_TRUE(none.empty());

    std::vector<std::wstring> parts;
    EXPECT_TRUE(TLX60::splitParameterPath(L"A" + kSeparator + L"B" + kSeparator + L"C", parts));
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"A", L"B" + kSeparator + L"C"}));
    // parts still holds two pieces from the call above, so this also checks that it is cleared
    // first.
    EXPECT_FALSE(TLX60::splitParameterPath(L"Tube Type", parts));
    EXPECT_EQ(parts, (std::vector<std::wstring>{L"Tube Type"}));

    // A copy is a new item with the same value.
    setDouble(preheat, 55.0);
    const auto copy = bath->getParameterCopy(L"BaseOils" + kSeparator + L"Preheat Temperature");
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, preheat);
    EXPECT_EQ(copy->toString(L""), L"55.00");
    // Changing the copy must leave the bath's item at 55.00.
    setDouble(copy, 60.0);
    EXPECT_EQ(preheat->toString(L""), L"55.00");
    EXPECT_FALSE(bath->getParameterCopy(L"No Such Key"));
    const auto choices = [](const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& item) {
        return dynamic_cast<ORVANTA_CMN::IConvertibleParameter&>(*item).acceptableValues(true);
    };
    // A copied choice item must keep its list of choices, not just its value.
    EXPECT_EQ(choices(bath->getParameterCopy(L"Default Method")),
              choices(bath->getParameter(L"Default Method")));
}

TEST_F(BathModelTest, ListsMethodsByOptionWords) {
    const auto bath = makeBath(1.16);
    std::set<std::wstring> all, user, other;
    // Sorts the full listing by what each method says of itself; the resulting sets are the
    // yardstick for the option words below.
    for (const std::wstring& name : list(*bath, L"Method")) {
        all.insert(name);
        (bath->getTestMethodByName(name)->isUserDefinable() ? user : other).insert(name);
    }
    // Two of the 14 are not user definable, which leaves 12 that are.
    ASSERT_EQ(all.size(), 14u);
    EXPECT_EQ(other, (std::set<std::wstring>{L"Null Action", L"CheckStandard"}));
    std::set<std::wstring> allButNull = all;
    allButNull.erase(L"Null Action");

    // Option words combine. The first two choose a group, and the null method is then removed from
    // it or added to it, even to the user definable group, to which it does not belong.
    const struct {
        std::wstring classification;
        std::set<std::wstring> expected;
    } cases[] = {
        {L"Method\tUser Definable Methods", user},
        {L"Method\tNon User Definable Methods", other},
        {L"Method\tRemove Null Method", allButNull},
        {L"Method\tNon User Definable Methods\tRemove Null Method", {L"CheckStandard"}},
        {L"Method\tUser Definable Methods\tInclude Null Method",
         [&] {
             auto s = user;
             s.insert(L"Null Action");
             return s;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "classification " << c.classification);
        const std::vector<std::wstring> names = list(*bath, c.classification);
        // Compared as sets, so neither the order nor a repeated name is checked here.
        EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()), c.expected);
    }

    std::vector<ItemDescription> items;
    bath->configParameters(items, L"Method", ORVANTA_CMN::UserAccessLevel0);
    const auto baseOils =
        std::find_if(items.begin(), items.end(), [](const auto& i) { return i.key == L"BaseOils"; });
    // Stops the test before an end iterator would be dereferenced.
    ASSERT_NE(baseOils, items.end());
    EXPECT_EQ(baseOils->label, L"Base Oils");
    EXPECT_TRUE(baseOils->classification.empty());
}

TEST_F(BathModelTest, ShowsTemperaturesInTheChosenUnit) {
    const auto bath = makeBath(1.16);
    // Reads an item as the user sees it, in the shown unit; plain toString on the parameter gives
    // the stored value.
    const auto show = [&](const std::wstring& path) {
        return dynamic_cast<ORVANTA_CMN::IConvertibleParameter&>(*bath->getParameter(path))
            .toString(true, L"");
    };
    // Set while Celsius is still the shown unit; the stored numbers stay the same when the unit
    // changes below.
    setDouble(bath->getParameter(L"Target Temperature"), 40.0);
    setDouble(bath->getParameter(L"Temperature Tolerance"), 0.5);
    setDouble(bath->getParameter(L"Temperature Offset"), -0.25);
    setDouble(bath->getParameter(L"BaseOils" + kSeparator + L"Preheat Temperature"), 40.0);
    setDouble(bath->getParameter(L"UserKV5" + kSeparator + L"Test Temp 3"), 100.0);
    EXPECT_EQ(show(L"Target Temperature"), L"40.00");

    dynamic_cast<ORVANTA_CMN::UINT16DataItem&>(*bath->getParameter(L"Temperature Units"))
        .setDataValue(ORVANTA_CMN::TemperatureFahrenheit);
    // A temperature takes the 32 degree offset, 40 * 1.8 + 32 = 104; a difference does not, 0.5 *
    // 1.8 = 0.9 and -0.25 * 1.8 = -0.45.
    EXPECT_EQ(show(L"Target Temperature"), L"104.00");
    EXPECT_EQ(show(L"Temperature Tolerance"), L"0.90");
    EXPECT_EQ(show(L"Temperature Offset"), L"-0.450");
    EXPECT_EQ(show(L"BaseOils" + kSeparator + L"Preheat Temperature"), L"104.00");
    EXPECT_EQ(bath->getParameter(L"UserKV5" + kSeparator + L"Test Temp 3")->toString(L"%.1f"), L"100.0");
    EXPECT_EQ(dynamic_cast<ORVANTA_CMN::IConvertibleParameter&>(
                  *bath->getParameter(L"UserKV5" + kSeparator + L"Test Temp 3"))
                  .toString(true, L"%.1f"),
              L"212.0");
    // The text is read in the shown unit and stored in Celsius: (212 - 32) / 1.8 = 100.
    dynamic_cast<ORVANTA_CMN::IConvertibleParameter&>(*bath->getParameter(L"Target Temperature"))
        .setValue(true, L"212", false);
    EXPECT_EQ(bath->getParameter(L"Target Temperature")->toString(L""), L"100.00");

    // The starting 1.0 must be gone afterwards, which shows that the call replaces the contents.
    // The temperatures come back as they were set; the answer only names the shown unit.
    std::vector<double> temperatures = {1.0};
    bath->setTestTemperatures({25.0, 40.0});
    EXPECT_EQ(bath->availableTemperatures(temperatures), ORVANTA_CMN::TemperatureFahrenheit);
    EXPECT_EQ(temperatures, (std::vector<double>{25.0, 40.0}));

    // The units drive every converted value.
    std::vector<std::weak_ptr<ORVANTA_CMN::IConfigParameter>> links;
    bath->getParameter(L"Temperature Units")->friends(links);
    // 4 links plus 21 for each of 13 methods, 277 in all; 13 is one fewer than the 14 methods
    // listed.
    EXPECT_EQ(links.size(), 4u + 13u * 21u);
}

TEST_F(BathModelTest, CopiesMethodsForTheTube) {
    // Tube, board and options are set before the copy is made, because the copy is fitted to them
    // while the bath's own method stays as it is.
    const auto bath = makeBath(1.16, kTwoBulbTube);
    bath->addMicroBoard(MicroBoardInfo::kMainMicroBoard, 0x2041, 116, 0);
    bath->setOptions(0); // no preheat option
    const auto source = bath->getTestMethodByName(L"BaseOils");
    setDouble(bath->getParameter(L"BaseOils" + kSeparator + L"Preheat Temperature"), 60.0);
    // B3 is not listed for this tube, yet its value is set here to show further down that the copy
    // carries it.
    source->setParameterValue(L"B3 Soak Time", L"321");
    source->setParameterValue(L"Max Percent Diff", L"1.5");

    const auto copy = bath->getTestMethodCopy(source->description());
    ASSERT_TRUE(copy);
    auto& copied = dynamic_cast<ORVANTA_CMN::IConfigurable&>(*copy);
    auto& original = dynamic_cast<ORVANTA_CMN::IConfigurable&>(*source);
    std::vector<ItemDescription> items;
    copied.configParameters(items, L"", ORVANTA_CMN::UserAccessLevel3, 0);
    const std::vector<std::wstring> keys = keysOf(items);
    EXPECT_TRUE(contains(keys, L"B2 Soak Time"));
    EXPECT_FALSE(contains(keys, L"B3 Soak Time"));
    EXPECT_FALSE(contains(keys, L"Min B2 Fill Time"));
    // Every item the copy lists must read the same as in the source, the changed 60 degrees and
    // 1.5 percent included.
    for (const std::wstring& key : keys)
        EXPECT_EQ(copied.getConfigParameter(key, 0)->toString(L""),
                  original.getConfigParameter(key, 0)->toString(L""))
            << key;
    // Left out of the listing, but still present and holding its value when asked for by key.
    EXPECT_EQ(copied.getConfigParameter(L"B3 Soak Time", 0)->toString(L""), L"321");
    // The key says time while the label says percent, so items must be looked up by key and not by
    // label.
    EXPECT_EQ(copied.getConfigParameter(L"B1 Overdraw Time", 0)->itemDescription().label,
              L"Bulb 1 Overdraw %");
    // Without the preheat option the copy raises this level to 3; the original keeps 2, so the
    // adjustment touches the copy alone.
    EXPECT_EQ(copied.getConfigParameter(L"Min Preheat Time", 0)->userAccessLevel(),
              ORVANTA_CMN::UserAccessLevel3);
    EXPECT_EQ(original.getConfigParameter(L"Min Preheat Time", 0)->userAccessLevel(),
              ORVANTA_CMN::UserAccessLevel2);

    // Independent of the bath's method.
    copy->setParameterValue(L"Max Percent Diff", L"2.5");
    EXPECT_EQ(original.getConfigParameter(L"Max Percent Diff", 0)->toString(L""), L"1.500");
    EXPECT_NE(copied.getConfigParameter(L"Preheat Temperature", 0),
              original.getConfigParameter(L"Preheat Temperature", 0));

    // Only the name is altered in an otherwise valid description, which shows that the name
    // decides the lookup. The answer is a null pointer, not an exception.
    ORVANTA_CMN::ActionDescription unknown = source->description();
    unknown.name = L"NoSuchMethod";
    EXPECT_FALSE(bath->getTestMethodCopy(unknown));
}

// A tube type the bath cannot resolve gives a null type and no sensors, but copying a method still
// works and yields a full list of 75 items.
TEST_F(BathModelTest, UnknownTubeTypeHasNoSensors) {
    const auto bath = makeBath(1.16, kUnknownTube);
    EXPECT_FALSE(bath->tubeType());
    EXPECT_EQ(bath->numTubeSensors(), 0);
    const auto copy = bath->getTestMethodCopy(bath->getTestMethodByName(L"GasOils")->description());
    std::vector<ItemDescription> items;
    dynamic_cast<ORVANTA_CMN::IConfigurable&>(*copy).configParameters(items, L"",
                                                                      ORVANTA_CMN::UserAccessLevel3, 0);
    EXPECT_EQ(items.size(), 75u);

    const auto threeBulbs = makeBath(1.16, kThreeBulbTube);
    EXPECT_EQ(threeBulbs->numTubeSensors(), 4);
    EXPECT_EQ(threeBulbs->sensorType(), KV_COMMON::TubeSensorOptical);
}

TEST_F(BathModelTest, RenamesUserDefinableMethods) {
    const auto bath = makeBath(1.16);
    const std::uint16_t baseOils = KV_COMMON::BaseOilsMethod::RANK;
    const std::uint16_t checkStandard = KV_COMMON::CheckStandardMethod::RANK;
    // Kept as the reference for the checks after each reset.
    const KV_COMMON::MethodUserInfo builtIn = bath->getMethodUserInfo(baseOils);
    EXPECT_EQ(builtIn.name, L"Base Oils");

    bath->setMethodUserInfo(L"Gear Oils", baseOils, L"Gear oils of the plant");
    EXPECT_EQ(bath->getMethodUserInfo(baseOils).name, L"Gear Oils");
    EXPECT_EQ(bath->getMethodUserInfo(baseOils).description, L"Gear oils of the plant");
    // This call puts the built-in name and description back; the description passed with it is
    // dropped.
    bath->setMethodUserInfo(L"", baseOils, L"ignored");
    EXPECT_EQ(bath->getMethodUserInfo(baseOils).name, builtIn.name);
    EXPECT_EQ(bath->getMethodUserInfo(baseOils).description, builtIn.description);

    const KV_COMMON::MethodUserInfo standard = bath->getMethodUserInfo(checkStandard);
    // CheckStandard is not user definable, so the call changes nothing.
    bath->setMethodUserInfo(L"Mine", checkStandard, L"");
    EXPECT_EQ(bath->getMethodUserInfo(checkStandard).name, standard.name);
    bath->setMethodUserInfo(L"Mine", 99, L""); // no such method: nothing happens
    EXPECT_TRUE(bath->getMethodUserInfo(99).name.empty());

    bath->setMethodUserInfo(L"Gear Oils", baseOils, L"");
    // Undoes the renaming made just above, so the reset has something to restore.
    bath->resetMethodUserInfo();
    EXPECT_EQ(bath->getMethodUserInfo(baseOils).name, builtIn.name);
    // The two lookups fail differently: by number the answer is null, by name an exception is
    // thrown.
    EXPECT_FALSE(bath->getTestMethod(0));
    EXPECT_THROW(bath->getTestMethodByName(L"Nothing"), std::out_of_range);
}

TEST_F(BathModelTest, BoardsReachTheMethods) {
    const auto bath = makeBath(1.16);
    // Boards are numbered from 0 in the order they are added, so the motor control board is 1. Its
    // 0x2044 reads as the two characters 0x20 and 0x44, " D", and its version 105 as "1.05".
    bath->addMicroBoard(MicroBoardInfo::kMainMicroBoard, 0x2041, 116, 0);
    bath->addMicroBoard(MicroBoardInfo::kMotorControlBoard, 0x2044, 105, 0);
    EXPECT_EQ(bath->getMicroBoardInfo(1)->boardName(), L"Motor Control Board");
    EXPECT_EQ(bath->getMicroBoardInfo(1)->revision(), L" D");
    EXPECT_EQ(bath->getMicroBoardInfo(1)->firmwareVersion(), L"1.05");
    // Doubles are compared exactly, so 116 must convert to the same double as the literal 1.16.
    EXPECT_EQ(bath->microBoardFirmwareVersion(0), 1.16);
    // Past the last board the information is null and the version 0.0, the same answers as after
    // clearing.
    EXPECT_FALSE(bath->getMicroBoardInfo(2));
    EXPECT_EQ(bath->microBoardFirmwareVersion(2), 0.0);
    // The methods see the boards reported to the bath, but look them up by board name instead of
    // by number.
    const TLX60::MethodModel& model = methodModel(*bath, L"UserKV3");
    EXPECT_EQ(model.microBoardFirmwareVersion(L"Main Micro Board"), 1.16);
    EXPECT_EQ(model.microBoardRevision(L"Motor Control Board"), L" D");

    bath->clearMicroBoards();
    EXPECT_FALSE(bath->getMicroBoardInfo(0));
    EXPECT_EQ(bath->microBoardFirmwareVersion(0), 0.0);
}

TEST_F(BathModelTest, MethodsShareTheBathsLock) {
    const auto bath = makeBath(1.16);
    const TLX60::MethodModel& model = methodModel(*bath, L"BaseOils");
    // Starts as true, so the first check passes only if the thread really ran and failed to get
    // the lock.
    bool methodFree = true;
    {
        const auto held = bath->lock();
        // The attempt is made from another thread, since trying a mutex the same thread already
        // holds would prove nothing. Joining before the check makes the result safe to read.
        std::thread other([&] { methodFree = model.lock(std::try_to_lock).owns_lock(); });
        other.join();
    }
    EXPECT_FALSE(methodFree);
    // With the bath's lock released the same attempt succeeds, so the first failure came from that
    // lock and nothing else.
    std::thread other([&] { methodFree = model.lock(std::try_to_lock).owns_lock(); });
    other.join();
    EXPECT_TRUE(methodFree);
}

} // namespace
