#pragma once

#include "tlx60/emulator/ModelKey.h"
#include "tlx60/emulator/ModelRecords.h"
#include "tlx60/emulator/ModelValueId.h"

#include "platform/system/Export.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace HVXCMN {
class IRegistry;
}

namespace E_TLX62 {

// The non-volatile memory of an emulated TLX62, kept in the registry under its ModelKey. A model
// holds nothing in memory: each operation opens its key, reads or writes, closes it and resets the
// key path to [root, instance]. Models are cheap; every user builds its own over the same key, and
// every construction writes the defaults that are missing (and "Version" 1.19).
//
// Missing keys and values (registry errors 2 and 3) are normal: getters return false and give the
// defaults. Any other registry failure raises HVXCMN::HVXArchiveException, after the key was closed.
// One thread at a time per model object; no lock.
class ORVANTA_EXPORT Model {
public:
    using KeyPath = std::vector<std::wstring>;

    static constexpr double kVersion = 1.19;
    static constexpr std::size_t kMethodCount = 14;
    static constexpr std::size_t kSensorCount = 4;
    static constexpr std::int32_t kDefaultTemperature = 20000;
    static constexpr std::int32_t kDefaultTolerance = 20;
    static constexpr std::uint16_t kDefaultTubeType = 1;
    static constexpr std::uint16_t kDefaultMethod = 2;
    // Keys of a bath: the user methods' names and descriptions, the micro boards' records.
    static constexpr const wchar_t* kUserMethodsKey = L"UserMethods";
    static constexpr const wchar_t* kMicroBoardInfoKey = L"MicroBoardInfo";
    // Size error of a stored block shorter than its record.
    static constexpr std::uint32_t kBadSizeError = 24;
    // TrainedStatus values.
    static constexpr std::uint16_t kSensorOpen = 0;
    static constexpr std::uint16_t kSensorShorted = 1;
    static constexpr std::uint16_t kSensorTrained = 2;

    explicit Model(std::shared_ptr<ModelKey> key);
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;
    ~Model();

    static const std::wstring& valueName(ModelValueId id);
    static const WashParams& defaultWashParams();
    static const TestMethodRecord& defaultTestMethod();

    // Key path for the typed accesses: reset to [root, instance], then a bath key and further keys.
    void resetKeyPath();
    void selectBath(std::int32_t bath);
    void appendKey(const std::wstring& key);
    const KeyPath& keyPath() const { return m_keyPath; }

    // Typed accesses under the current key path; each resets the path afterwards. Numbers are
    // registry numbers cut to the width; texts hold at most 32 characters and end at their first NUL.
    bool getValue(const std::wstring& name, std::uint16_t& value);
    bool getValue(const std::wstring& name, std::int32_t& value);
    bool getValue(const std::wstring& name, std::uint8_t& value);
    bool getValue(const std::wstring& name, double& value);
    bool getValue(const std::wstring& name, std::wstring& value);
    bool getValue(const std::wstring& name, std::string& value);
    bool getValue(const std::wstring& name, WashParams& value);
    void setValue(const std::wstring& name, std::uint16_t value);
    void setValue(const std::wstring& name, std::int32_t value);
    void setValue(const std::wstring& name, std::uint8_t value);
    void setValue(const std::wstring& name, double value);
    void setValue(const std::wstring& name, const std::wstring& value);
    void setValue(const std::wstring& name, const std::string& value);
    void setValue(const std::wstring& name, const WashParams& value);

    // Bath temperatures (thousandths of a degree).
    bool getBathSettings(std::int32_t bath, BathSettings& settings);
    void setBathSettings(std::int32_t bath, const BathSettings& settings);
    // Whether the bath had settled at its temperature when last heard of: an instrument stays on
    // while the program that drives it ends and starts again.
    bool bathSettled(std::int32_t bath);
    void setBathSettled(std::int32_t bath, bool settled);
    bool getTemperatureOffset(std::int32_t bath, std::int32_t& offset, std::int32_t temperature);
    bool isTemperatureCalibrated(std::int32_t bath, bool& calibrated, std::int32_t temperature);
    void setTemperatureOffset(std::int32_t bath, std::int32_t offset, std::int32_t temperature);
    void setTemperatureCalibrated(std::int32_t bath, bool calibrated, std::int32_t temperature);
    // Appends the calibrated temperatures with at least one trained sensor.
    void listCalibrationPoints(std::list<CalibrationPoint>& points, std::int32_t bath);

    // Tube.
    bool getTubeSettings(TubeSettings& settings, std::int32_t bath);
    bool getTubeSettingsWithConstants(TubeSettings& settings, std::int32_t bath);
    void setTubeSettings(const TubeSettings& settings, std::int32_t bath);
    void setBulbConstants(const TubeSettings& settings, std::int32_t bath);

    // Test methods (n = 1..14).
    bool listTestMethods(std::int32_t bath, std::list<std::uint16_t>& methods);
    bool getTestMethod(TestMethodRecord& method, std::int32_t bath, std::uint16_t n);
    void setTestMethod(std::int32_t bath, std::uint16_t n, const TestMethodRecord& method);
    bool getMultiTestTemps(std::int32_t bath, std::uint16_t n, MultipleTestTempParams& temps);
    void setMultiTestTemps(std::int32_t bath, std::uint16_t n, const MultipleTestTempParams& temps);
    // The blocks of the current default method; zero when it cannot be read.
    void getCurrentTestParams(std::int32_t bath, TestParams& params);
    void getCurrentRestrictedParams(std::int32_t bath, RestrictedParams& params);
    // Drops the test temperatures at which the tube has no sensor training.
    void filterMultiTestTemps(const std::wstring& tube, std::int32_t bath);

    // User methods: name and description as the host sent them.
    bool getUserMethodName(std::int32_t bath, std::uint16_t n, std::vector<std::uint8_t>& name);
    bool getUserMethodDescription(std::int32_t bath, std::uint16_t n, std::vector<std::uint8_t>& description);
    // An empty name deletes the user method.
    void setUserMethodName(const std::vector<std::uint8_t>& name, std::uint16_t n, std::int32_t bath);
    void setUserMethodDescription(const std::vector<std::uint8_t>& description, std::uint16_t n,
                                  std::int32_t bath);

    // Micro boards.
    bool getMicroBoardInfo(std::int32_t bath, std::uint32_t index, BoardInfo& board);
    bool getMicroBoards(std::list<std::shared_ptr<BoardInfo>>& boards, std::int32_t bath);
    void setMicroBoardInfo(std::int32_t bath, std::uint32_t index, const BoardInfo& board);
    void setMicroBoards(const std::list<std::shared_ptr<BoardInfo>>& boards, std::int32_t bath);
    void clearMicroBoardInfo(std::int32_t bath);

    // Sensor training of the bath's current tube at its current temperature.
    bool getSensorStatusMasks(std::uint8_t& openMask, std::uint8_t& shortedMask, std::uint8_t& trainedMask,
                              std::int32_t bath);
    bool getTripPoints(std::int32_t bath, std::list<std::uint16_t>& tripPoints);
    bool getSensorVoltages(std::int32_t bath, std::list<std::uint16_t>& voltages);
    bool setTrainedStatus(std::int32_t bath, std::uint8_t trainedMask, std::uint8_t shortedMask);
    bool setTripPoints(std::int32_t bath, const std::list<std::uint16_t>& tripPoints);
    bool setSensorVoltages(std::int32_t bath, const std::list<std::uint16_t>& voltages);
    bool isSensorTrained(std::int32_t bath, std::uint32_t sensor, std::int32_t temperature);
    void deleteSensorTraining(std::int32_t bath);

    // "Version" as five characters, "01.19".
    bool getVersionText(std::string& text);
    void setVersion(double version);

private:
    void initializeDefaults();
    void writeNewTube(std::int32_t bath);
    void ensureTubeDefaults(std::int32_t bath);
    void upgradeTestParams(std::int32_t bath);
    void upgradeMultiTestTemps(std::int32_t bath);
    void ensureSensorTrainingKey();

    KeyPath instancePath() const;
    KeyPath bathPath(std::int32_t bath) const;
    KeyPath methodPath(std::int32_t bath, std::uint16_t n) const;
    // SensorTraining\<tube>\<temperature>\Sensor<n> of the bath's current tube and temperature;
    // false when the bath or tube settings cannot be read.
    bool sensorPaths(std::int32_t bath, std::vector<KeyPath>& paths);
    // One value of each tube sensor of the bath, in sensor order; false when one is missing.
    bool getSensorValues(std::int32_t bath, ModelValueId id, std::list<std::uint16_t>& values);
    bool exists(const KeyPath& path, const std::wstring& name);

    // Runs `access` on the key at `path` opened for reading; false when the key or a value is missing.
    template <class Access> bool readAt(KeyPath path, Access&& access);
    // A DWORD value of the current key, cut to the caller's integer type.
    template <class Integer> bool getDWORDValue(const std::wstring& name, Integer& value);
    // Runs `access` on the key at `path`, created when missing. A setting the settings file does not
    // take is told to the key's settingNotSaved, with the system's reason, and raised with the
    // firmware's code for it (notSaved).
    template <class Access> void writeAt(KeyPath path, const std::wstring& setting, Access&& access);
    [[noreturn]] void notSaved(const KeyPath& path, const std::wstring& setting);
    // Typed accesses at a path.
    template <class T> bool getAt(KeyPath path, const std::wstring& name, T& value);
    template <class T> void setAt(KeyPath path, const std::wstring& name, const T& value);
    // Deletes a sub-key with everything below it; nothing when the parent is missing.
    void deleteSubKeyAt(KeyPath parent, const std::wstring& name);
    // Reads a block of exactly its record's size from the open key.
    template <class Block> void getByteArrayValues(const std::wstring& name, Block& block);
    // Reads a binary value of any length from the open key.
    std::vector<std::uint8_t> readBytes(const std::wstring& name);
    std::vector<std::wstring> subKeys(const KeyPath& path);

    std::shared_ptr<HVXCMN::IRegistry> m_registry;
    std::shared_ptr<ModelKey> m_key;
    KeyPath m_keyPath;
};

} // namespace E_TLX62
