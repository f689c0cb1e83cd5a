#pragma once

#include "framework/IChild.h"
#include "framework/IConfigurable.h"
#include "framework/IMicroBoardInfo.h"
#include "platform/system/Export.h"
#include "tlx60/model/DataModelBase.h"
#include "tlx60/model/IFirmwareVersionClient.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TLX60 {

// The firmware parameters of one TLX62 test method, under fixed English keys that the method replies
// and the method command use: test (wet tube, soak, preheat), wash, restricted timing, drop criteria
// and twenty test temperatures. Some ranges and names follow the instrument's micro boards; they are
// set from the boards known at each listing. Every operation takes the model's lock.
class ORVANTA_EXPORT MethodModel : public DataModelBase,
                                   public ORVANTA_CMN::IConfigurable,
                                   public ORVANTA_CMN::IChild,
                                   public IFirmwareVersionClient {
public:
    // Bulbs of a tube that is not known: every parameter is listed.
    static constexpr std::uint8_t kAllBulbs = 255;
    static constexpr std::uint32_t kTestTemperatureCount = 20;
    // The value of a test temperature that is not set.
    static constexpr double kNoTestTemperature = 1.7976931348623157e308;

    // Firmware version 0 (it only decides the level of "Sample Draw Delay"), all bulbs.
    MethodModel();
    MethodModel(double firmwareVersion, std::uint8_t numBulbs);
    MethodModel(double firmwareVersion, std::uint8_t numBulbs, std::shared_ptr<std::recursive_mutex> mutex);
    ~MethodModel() override;

    static std::shared_ptr<MethodModel> create(double firmwareVersion, std::uint8_t numBulbs);
    // A model guarded by its owner's lock (a bath's methods share the bath's).
    static std::shared_ptr<MethodModel> create(double firmwareVersion, std::uint8_t numBulbs,
                                               std::shared_ptr<std::recursive_mutex> mutex);

    // The key "Test Temp n".
    static std::wstring testTemperatureKey(std::uint32_t n);
    // The soak times are shown in the unit this parameter chooses.
    static constexpr const wchar_t* kSoakTimeUnits = L"Soak Time Units";
    static bool isSoakTime(const std::wstring& key);

    // IConfigurable; the index is not used.
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const override;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override;

    // IFirmwareVersionClient; an empty name and "UnIdentified" are ignored.
    void addMicroBoard(const std::wstring& boardName,
                       std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo> board) override;
    std::wstring microBoardRevision(const std::wstring& boardName) const override;
    std::wstring microBoardOptions(const std::wstring& boardName) const override;
    double microBoardFirmwareVersion(const std::wstring& boardName) const override;

    double firmwareVersion() const { return m_firmwareVersion; }
    std::uint8_t numBulbs() const { return m_numBulbs; }

private:
    void buildParameters();
    void addTestParameters();
    void addRestrictedParameters();
    void addDropCriteriaParameters();
    void addTestTemperatures();
    void attachSoakTimeConverter();
    // Fits the board-dependent ranges and names of a listed parameter to the current boards.
    void applyBoardData(ORVANTA_CMN::IConfigParameter& parameter) const;
    std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo> board(const std::wstring& boardName) const;

    double m_firmwareVersion;
    std::uint8_t m_numBulbs;
    std::map<std::wstring, std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo>> m_microBoards;
};

} // namespace TLX60
