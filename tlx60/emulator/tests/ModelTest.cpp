/*
 * Exercises the registry-backed settings store of the instrument: what a construction fills in,
 * upgrades or refuses, and what the setters and getters keep for each bath. The fixture starts
 * each test on a fresh registry, and its raw helpers work on the same instance key as the model
 * without going through it. A test can therefore plant old or damaged values, construct or call a
 * Model, and compare what the getters answer with what is really stored. Where a value must be
 * seen by the constructor, it has to be planted before the Model is built.
 */
#include "tlx60/emulator/Model.h"

#include "EmulatorTestSupport.h"

#include "platform/system/Resources.h"

#include <gtest/gtest.h>

#include <list>
#include <map>

namespace {

using namespace E_TLX62;
namespace reg = platform::registry;
using Bytes = std::vector<std::uint8_t>;

// The raw helpers append their path to this key, so it has to name the same instance as the
// address 'A' used in key(). If the two differ, planted values never reach the model.
const std::wstring kInstance = L"SOFTWARE\\HalvexInstrument\\E_TLX62_A";

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { emulator_test::useFreshRegistry(); }

    // Each call makes a new ModelKey, so two models in one test share nothing but the registry
    // contents.
    std::shared_ptr<ModelKey> key() const { return std::make_shared<ModelKey>(ModelKey::forAddress('A')); }

    // Writes a value past the model, creating the key.
    static void writeRaw(const std::wstring& path, const std::wstring& name, std::uint32_t type,
                         const Bytes& data) {
        // A failing ASSERT returns from this helper alone, and the calling test runs on. That form
        // of assertion also needs a function returning void.
        reg::UniqueKey handle;
        ASSERT_EQ(reg::createKey(reg::kLocalMachine, kInstance + path, reg::kKeyAllAccess, handle.out()),
                  reg::kSuccess);
        ASSERT_EQ(reg::setValue(handle.get(), name, type, data.data(), std::uint32_t(data.size())),
                  reg::kSuccess);
    }

    // Answers nullopt when the key or the value is missing, which a comparison with Bytes treats
    // as unequal. A stored value of no bytes gives an empty vector instead.
    static std::optional<Bytes> readRaw(const std::wstring& path, const std::wstring& name) {
        reg::UniqueKey handle;
        if (reg::openKey(reg::kLocalMachine, kInstance + path, reg::kKeyRead, handle.out()) != reg::kSuccess)
            return std::nullopt;
        std::uint32_t type = 0;
        std::uint32_t size = 0;
        // The first query passes no buffer and just learns the size; the second fills a vector of
        // that size.
        if (reg::queryValue(handle.get(), name, &type, nullptr, &size) != reg::kSuccess)
            return std::nullopt;
        Bytes data(size);
        reg::queryValue(handle.get(), name, &type, data.data(), &size);
        return data;
    }

    static bool keyExists(const std::wstring& path) {
        reg::UniqueKey handle;
        return reg::openKey(reg::kLocalMachine, kInstance + path, reg::kKeyRead, handle.out()) ==
               reg::kSuccess;
    }

    // Every value below the instance key, by path and name.
    static std::map<std::wstring, Bytes> dump(const std::wstring& path = L"") {
        std::map<std::wstring, Bytes> values;
        reg::UniqueKey handle;
        if (reg::openKey(reg::kLocalMachine, kInstance + path, reg::kKeyRead, handle.out()) != reg::kSuccess)
            return values;
        std::wstring name;
        // The map key joins path and name with a bar: a value directly in the instance key has an
        // empty path, as in "|Version". The dereference relies on the name having just been
        // enumerated.
        for (std::uint32_t i = 0; reg::enumValue(handle.get(), i, &name) == reg::kSuccess; ++i)
            values[path + L"|" + name] = *readRaw(path, name);
        std::vector<std::wstring> children;
        for (std::uint32_t i = 0; reg::enumKey(handle.get(), i, &name) == reg::kSuccess; ++i)
            children.push_back(name);
        // The full path is part of each map key, so the entries of different children cannot
        // collide and merge drops nothing.
        for (const std::wstring& child : children)
            values.merge(dump(path + L"\\" + child));
        return values;
    }

    static Bytes block(std::size_t size, std::uint8_t fill) { return Bytes(size, fill); }
};

// Takes the whole fixed-length field rather than stopping at the first zero, so that comparisons
// also cover the padding.
std::wstring tubeName(const TubeSettings& tube) {
    return std::wstring(tube.tubeName, tube.tubeName + kTubeNameLength);
}

// Constructs a model on an empty registry and checks that the constructor alone has stored the
// defaults, for the instrument as a whole and then for both baths.
TEST_F(ModelTest, FreshStoreHoldsEveryDefault) {
    Model model(key());

    std::string version;
    ASSERT_TRUE(model.getVersionText(version));
    EXPECT_EQ(version, "01.19");
    // The variables start at 9 because the expected defaults are 0: a getter that answers true
    // without writing would otherwise go unnoticed.
    std::uint8_t address = 9;
    std::uint16_t options = 9;
    std::wstring id, serial, port;
    EXPECT_TRUE(model.getValue(Model::valueName(ModelValueId::InstrumentAddress), address));
    EXPECT_TRUE(model.getValue(Model::valueName(ModelValueId::Options), options));
    EXPECT_TRUE(model.getValue(Model::valueName(ModelValueId::InstrumentID), id));
    EXPECT_TRUE(model.getValue(Model::valueName(ModelValueId::SerialNumber), serial));
    EXPECT_TRUE(model.getValue(Model::valueName(ModelValueId::EthernetPortName), port));
    EXPECT_EQ(address, 0);
    EXPECT_EQ(options, 0);
    EXPECT_EQ(id, L"TLX7.1");
    EXPECT_EQ(serial, L"0000");
    EXPECT_FALSE(port.empty());
    EXPECT_TRUE(keyExists(L"\\SensorTraining"));

    for (std::int32_t bath : {0, 1}) {
        SCOPED_TRACE(bath);
        BathSettings settings;
        ASSERT_TRUE(model.getBathSettings(bath, settings));
        // Temperatures and the tolerance are in thousandths of a degree, so this is 20 degrees
        // with a tolerance of 0.02.
        EXPECT_EQ(settings.temperature, 20000);
        EXPECT_EQ(settings.equilibrationTolerance, 20);
        EXPECT_EQ(settings.temperatureUnits, 0);
        EXPECT_EQ(settings.teCoolersOn, 0);

        // Starts from the opposite of the expected defaults, so that both getters must really
        // write their result.
        std::int32_t offset = -1;
        bool calibrated = true;
        EXPECT_TRUE(model.getTemperatureOffset(bath, offset, 20000));
        EXPECT_TRUE(model.isTemperatureCalibrated(bath, calibrated, 20000));
        EXPECT_EQ(offset, 0);
        EXPECT_FALSE(calibrated);

        TubeSettings tube;
        ASSERT_TRUE(model.getTubeSettingsWithConstants(tube, bath));
        const std::wstring name = bath == 0 ? L"Left Tube" : L"Right Tube";
        // "Left Tube" has 9 characters and is followed by 4 zeros in the 13-character field;
        // "Right Tube" has 10 and gets 3.
        EXPECT_EQ(tubeName(tube), name + std::wstring(kTubeNameLength - name.size(), L'\0'));
        EXPECT_EQ(tube.tubeType, 1);
        EXPECT_EQ(tube.defaultMethod, 2);
        EXPECT_EQ(tube.sampleCupHeaterDutyCycle, 0);
        EXPECT_EQ(tube.tubeHeaterDutyCycle, 0);
        EXPECT_EQ(tube.pauseTrayAfterFinish, 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(tube.cBulb[i], 1.0f);
            EXPECT_EQ(tube.eBulb[i], 0.0f);
        }
        // Read past the model to show that the tube constants are really in the store, under the
        // temperature and then the tube name, and are not just values the getter filled in.
        EXPECT_TRUE(readRaw(L"\\TubeCalibration\\20000\\" + name, L"C_Bulb3"));

        // The generic getValue works at the model's current key path, so the path is first put
        // back to the instance and then led down to the bath.
        model.resetKeyPath();
        model.selectBath(bath);
        WashParams wash{};
        EXPECT_TRUE(model.getValue(Model::valueName(ModelValueId::DefaultWashParams), wash));
        EXPECT_EQ(wash, Model::defaultWashParams());

        std::list<std::uint16_t> methods;
        ASSERT_TRUE(model.listTestMethods(bath, methods));
        // Sorting keeps the test independent of the order in which the methods are listed.
        methods.sort();
        EXPECT_EQ(methods, (std::list<std::uint16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
        for (std::uint16_t n : methods) {
            TestMethodRecord method;
            ASSERT_TRUE(model.getTestMethod(method, bath, n));
            EXPECT_EQ(method, Model::defaultTestMethod());
            // An end marker in slot 0 means that the method has no test temperatures.
            EXPECT_EQ(testTemperature(method.multiTestTemps, 0), kEndOfTemperatures);
        }
    }
    // A few bytes of the default method, as the firmware defines them.
    const TestMethodRecord& method = Model::defaultTestMethod();
    EXPECT_EQ(readField<std::uint16_t>(method.restrictedParams, 6), 40);
    EXPECT_EQ(readField<std::uint16_t>(method.restrictedParams, 10), 800);
    EXPECT_EQ(readField<std::uint32_t>(method.testParams, 28), 150u);
    EXPECT_EQ(readField<double>(method.dropCriteriaParams, 0), 0.35);
    EXPECT_EQ(method.dropCriteriaParams[23], 1);
}

TEST_F(ModelTest, NewTubesAreNamedInTheUsersLanguage) {
    platform::resources::setLanguageOverride("ru");
    Model model(key());
    // The language is switched back before anything is read. The Russian names below must
    // therefore come from the store, written during construction, and not from a lookup at reading
    // time.
    platform::resources::setLanguageOverride("en");
    for (std::int32_t bath : {0, 1}) {
        TubeSettings tube;
        ASSERT_TRUE(model.getTubeSettingsWithConstants(tube, bath));
        const std::wstring name = bath == 0 ? L"Левая трубка" : L"Правая трубка";
        // The left name has 12 characters and gets one zero; the right one has 13 and fills the
        // field with no terminator at all.
        EXPECT_EQ(tubeName(tube), name + std::wstring(kTubeNameLength - name.size(), L'\0'));
    }
}

// Constructs a second model on a store with an older version and a changed setting. The version is
// brought up to date, while user settings must survive and no value may appear or vanish.
TEST_F(ModelTest, AnotherConstructionChangesOnlyTheVersion) {
    {
        Model model(key());
        model.setVersion(1.16);
        BathSettings settings;
        model.getBathSettings(1, settings);
        settings.temperature = 40000;
        model.setBathSettings(1, settings);
    }
    const auto before = dump();
    Model model(key());
    auto after = dump();
    ASSERT_EQ(after.size(), before.size());
    std::string version;
    model.getVersionText(version);
    EXPECT_EQ(version, "01.19");
    // Puts the old version back into the new dump, so that the comparison covers everything else.
    // Using at() makes the test fail with an exception if the old dump had no version.
    after[L"|Version"] = before.at(L"|Version");
    EXPECT_EQ(after, before);
}

// A single method already in a bath keeps the constructor from adding the 14 defaults there. The
// choice is made per bath: the right one, still empty, gets them all.
TEST_F(ModelTest, BathWithOneMethodGetsNoDefaultMethods) {
    writeRaw(L"\\LeftBath\\TestMethod5", L"TestParams", reg::kBinary, block(36, 7));
    Model model(key());
    std::list<std::uint16_t> left, right;
    model.listTestMethods(0, left);
    model.listTestMethods(1, right);
    EXPECT_EQ(left, std::list<std::uint16_t>{5});
    EXPECT_EQ(right.size(), 14u);
}

TEST_F(ModelTest, ConstructionUpgradesOldMethodBlocks) {
    Bytes oldParams(34);
    // Each byte gets a different value, 1 to 34, so that a shifted or reordered copy would show.
    for (std::size_t i = 0; i < oldParams.size(); ++i)
        oldParams[i] = std::uint8_t(i + 1);
    writeRaw(L"\\RightBath\\TestMethod3", L"TestParams", reg::kBinary, oldParams);
    // This temperature list is not converted: the upgrade replaces it with an empty one.
    writeRaw(L"\\RightBath\\TestMethod3", L"MultiTestTemps", reg::kBinary, block(100, 1));
    writeRaw(L"\\RightBath\\TestMethod4", L"TestParams", reg::kBinary, block(36, 9));
    Model model(key());

    Bytes expected = oldParams;
    expected.resize(36, 0);
    // The upgrade appends two zero bytes to reach 36 and also clears bytes 18 and 19, which held
    // 19 and 20. The other bytes keep their place and value.
    expected[18] = expected[19] = 0;
    EXPECT_EQ(readRaw(L"\\RightBath\\TestMethod3", L"TestParams"), expected);
    const MultipleTestTempParams empty = emptyTestTemperatures();
    EXPECT_EQ(readRaw(L"\\RightBath\\TestMethod3", L"MultiTestTemps"), Bytes(empty.begin(), empty.end()));
    // A method whose blocks are fine keeps them; a missing temperature list is added.
    EXPECT_EQ(readRaw(L"\\RightBath\\TestMethod4", L"TestParams"), block(36, 9));
    EXPECT_EQ(readRaw(L"\\RightBath\\TestMethod4", L"MultiTestTemps"), Bytes(empty.begin(), empty.end()));
}

TEST_F(ModelTest, BlocksOfTheWrongSizeRaise) {
    Model model(key());
    // Written after the construction, so that the getter and not the constructor's upgrade is the
    // first to meet the short block.
    writeRaw(L"\\LeftBath\\TestMethod2", L"RestrictedParams", reg::kBinary, block(19, 0));
    TestMethodRecord method;
    try {
        model.getTestMethod(method, 0, 2);
        FAIL() << "a short block must raise";
    } catch (const HVXCMN::HVXArchiveException& exception) {
        EXPECT_EQ(*boost::get_error_info<HVXCMN::tagErrorCode>(exception), Model::kBadSizeError);
        EXPECT_STREQ(exception.what(), "E_TLX62::Model::getByteArrayValues() - bad parameter size.");
    }
    // The exception must leave the model at its instance key; otherwise the next call would start
    // from inside the method's key.
    EXPECT_EQ(model.keyPath(), (Model::KeyPath{ModelKey::kRoot, L"E_TLX62_A"}));

    // A longer stored block fails in the registry itself, also during the upgrade of a construction.
    writeRaw(L"\\LeftBath\\TestMethod2", L"TestParams", reg::kBinary, block(40, 0));
    // Here the constructor itself raises. The short RestrictedParams block is still stored, yet
    // the error expected is the one for the long TestParams.
    try {
        Model another(key());
        FAIL() << "a long block must raise";
    } catch (const HVXCMN::HVXArchiveException& exception) {
        EXPECT_EQ(*boost::get_error_info<HVXCMN::tagErrorCode>(exception), reg::kMoreData);
    }
}

TEST_F(ModelTest, TubeNamesAreCutOrPaddedToThirteenCharacters) {
    Model model(key());
    const struct {
        std::wstring stored;
        std::wstring read;
    } rows[] = {
        {L"ABCDEFGHIJKLMNO", L"ABCDEFGHIJKLM"},
        {L"Short", std::wstring(L"Short") + std::wstring(8, L'\0')},
    };
    for (const auto& row : rows) {
        // The previous row's getter may have moved the key path, so each row selects the bath anew
        // before it writes.
        model.resetKeyPath();
        model.selectBath(0);
        model.setValue(Model::valueName(ModelValueId::CurrentTubeSN), row.stored);
        TubeSettings tube;
        EXPECT_TRUE(model.getTubeSettings(tube, 0));
        EXPECT_EQ(tubeName(tube), row.read);
    }
}

// Filters the temperature lists of one bath against the training data of a tube. Of 25.0, 40.0,
// 39.9999 and 100.0, the first and third have a trained sensor and stay.
TEST_F(ModelTest, FilterKeepsOnlyTrainedTestTemperatures) {
    Model model(key());
    writeRaw(L"\\SensorTraining\\Left Tube\\25000\\Sensor0", L"TrainedStatus", reg::kDword, {2, 0, 0, 0});
    // The key for 39.9999 is 39999: the temperature times 1000 is 39999.9, and the fraction is cut
    // off. Rounding would look for 40000 and drop the temperature.
    writeRaw(L"\\SensorTraining\\Left Tube\\39999\\Sensor0", L"TrainedStatus", reg::kDword, {2, 0, 0, 0});
    MultipleTestTempParams temps = emptyTestTemperatures();
    const double stored[] = {25.0, 40.0, 39.9999, 100.0};
    for (std::size_t i = 0; i < std::size(stored); ++i)
        setTestTemperature(temps, i, stored[i]);
    model.setMultiTestTemps(0, 1, temps);
    model.setMultiTestTemps(1, 1, temps);

    model.filterMultiTestTemps(L"Left Tube", 0);

    MultipleTestTempParams left, right;
    ASSERT_TRUE(model.getMultiTestTemps(0, 1, left));
    ASSERT_TRUE(model.getMultiTestTemps(1, 1, right));
    EXPECT_EQ(testTemperature(left, 0), 25.0);
    // The survivors close up: 39.9999 moves from slot 2 to slot 1, and the slots behind it hold
    // the end marker.
    EXPECT_EQ(testTemperature(left, 1), 39.9999);
    for (std::size_t i = 2; i < kTestTemperatureCount; ++i)
        EXPECT_EQ(testTemperature(left, i), kEndOfTemperatures);
    // The other bath held the same list and must keep it, as the filter was asked for bath 0.
    EXPECT_EQ(right, temps);
    // Methods with nothing to remove are left alone.
    MultipleTestTempParams other;
    ASSERT_TRUE(model.getMultiTestTemps(0, 2, other));
    EXPECT_EQ(other, emptyTestTemperatures());
}

TEST_F(ModelTest, UserMethodsAndBoards) {
    Model model(key());
    // The zero bytes show that names are kept as raw bytes; handling them as a terminated string
    // would lose this one at its first byte.
    const Bytes name = {0, 'A', 0, 'B'};
    // The setters take method and then bath, the getters bath and then method. Both are plain
    // numbers here, so a swap would compile.
    model.setUserMethodName(name, 3, 1);
    model.setUserMethodDescription(Bytes(600, 'x'), 3, 1);
    Bytes read, description;
    EXPECT_TRUE(model.getUserMethodName(1, 3, read));
    EXPECT_TRUE(model.getUserMethodDescription(1, 3, description));
    EXPECT_EQ(read, name);
    EXPECT_EQ(description, Bytes(600, 'x'));
    // Storing an empty name deletes the method's whole key, and the description goes with it.
    model.setUserMethodName({}, 3, 1);
    EXPECT_FALSE(keyExists(L"\\RightBath\\UserMethods\\TestMethod3"));
    EXPECT_FALSE(model.getUserMethodDescription(1, 3, description));

    std::list<std::shared_ptr<BoardInfo>> boards;
    EXPECT_FALSE(model.getMicroBoards(boards, 0));
    for (std::uint16_t i = 0; i < 3; ++i)
        boards.push_back(std::make_shared<BoardInfo>(BoardInfo{i, std::uint16_t(100 + i), 2501, 0x2041}));
    model.setMicroBoards(boards, 0);
    // Clearing the boards of one bath must not touch those of the other.
    model.clearMicroBoardInfo(1);
    {
        reg::UniqueKey handle;
        ASSERT_EQ(reg::openKey(reg::kLocalMachine, kInstance + L"\\LeftBath\\MicroBoardInfo",
                               reg::kKeyAllAccess, handle.out()),
                  reg::kSuccess);
        // Removes the middle board to leave a gap in the numbering. Reading must go on past it and
        // still find board 2.
        ASSERT_EQ(reg::deleteTree(handle.get(), L"1"), reg::kSuccess);
    }
    std::list<std::shared_ptr<BoardInfo>> read0;
    ASSERT_TRUE(model.getMicroBoards(read0, 0));
    ASSERT_EQ(read0.size(), 2u);
    EXPECT_EQ(*read0.front(), (BoardInfo{0, 100, 2501, 0x2041}));
    EXPECT_EQ(*read0.back(), (BoardInfo{2, 102, 2501, 0x2041}));
    model.clearMicroBoardInfo(0);
    EXPECT_FALSE(model.getMicroBoards(read0, 0));
    // The list held two boards from the read above, so a failed read has to empty it as well.
    EXPECT_TRUE(read0.empty());
}

// Follows training data through storing, reading, calibration and deletion. Calls without a
// temperature work on the bath's current tube and temperature, which are "Left Tube" and 20000
// from the defaults.
TEST_F(ModelTest, SensorTrainingOfTheCurrentTubeAndTemperature) {
    Model model(key());
    std::uint8_t open = 0, shorted = 0, trained = 0;
    EXPECT_FALSE(model.getSensorStatusMasks(open, shorted, trained, 0));

    ASSERT_TRUE(model.setTrainedStatus(0, 0b0101, 0b0010));
    ASSERT_TRUE(model.setSensorVoltages(0, {100, 200, 300, 400}));
    ASSERT_TRUE(model.setTripPoints(0, {10, 20}));
    ASSERT_TRUE(model.getSensorStatusMasks(open, shorted, trained, 0));
    EXPECT_EQ(trained, 0b0101);
    EXPECT_EQ(shorted, 0b0010);
    // The open mask is derived and not stored by the test: of the four sensor bits, 0101 is
    // trained and 0010 shorted, which leaves 1000.
    EXPECT_EQ(open, 0b1000);
    std::list<std::uint16_t> voltages, tripPoints;
    EXPECT_TRUE(model.getSensorVoltages(0, voltages));
    EXPECT_EQ(voltages, (std::list<std::uint16_t>{100, 200, 300, 400}));
    // Trip points were stored for two of the four sensors. The getter answers false but still
    // hands over the two it found.
    EXPECT_FALSE(model.getTripPoints(0, tripPoints));
    EXPECT_EQ(tripPoints, (std::list<std::uint16_t>{10, 20}));
    // Sensor numbers are bit positions in the trained mask 0101: sensor 2 is set, sensor 1 is not.
    // Bath 1 was never trained.
    EXPECT_TRUE(model.isSensorTrained(0, 2, 20000));
    EXPECT_FALSE(model.isSensorTrained(0, 1, 20000));
    EXPECT_FALSE(model.isSensorTrained(1, 0, 20000));

    std::list<CalibrationPoint> points;
    model.listCalibrationPoints(points, 0);
    EXPECT_TRUE(points.empty()); // trained, but not calibrated
    model.setTemperatureCalibrated(0, true, 20000);
    model.listCalibrationPoints(points, 0);
    EXPECT_EQ(points, (std::list<CalibrationPoint>{{20000, 0, 2, 1, 0}}));

    model.deleteSensorTraining(0);
    EXPECT_FALSE(model.getSensorStatusMasks(open, shorted, trained, 0));
    // Deleting removes the data of the current temperature but leaves the tube's key in place.
    EXPECT_TRUE(keyExists(L"\\SensorTraining\\Left Tube"));
}

} // namespace
