#pragma once

#include "framework/ActionDescription.h"
#include "framework/ItemDescription.h"
#include "framework/TemperatureUnits.h"
#include "kincore/IKVTubeTypeFactory.h"
#include "kincore/ITestMethod.h"
#include "kincore/ITubeType.h"
#include "kincore/MethodUserInfo.h"
#include "kincore/TubeSensorType.h"
#include "platform/system/Export.h"
#include "tlx60/model/DataModelBase.h"
#include "tlx60/model/MicroBoardInfo.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TLX_62 {

// One bath of a TLX62: temperature control, tube, default wash, the bath's test methods (one per
// method name, each with its own method model), its micro boards and its test temperatures.
// Every operation takes the model's lock, which the bath's test methods share: a reply handler that
// holds lock() writes a block of bath or method values that no reader sees half done.
// A parameter of a test method is addressed as the method name, U+000B and the parameter key.
class ORVANTA_EXPORT BathModel : public TLX60::DataModelBase {
public:
    // The module's test methods as its test-action factory lists them, unfiltered.
    using MethodDescriptionSource = std::function<std::vector<ORVANTA_CMN::ActionDescription>()>;

    // Bits of the options word.
    static constexpr std::uint16_t kCoolersInstalled = 0x0001;
    static constexpr std::uint16_t kPreheatInstalled = 0x0002;

    // tubeTypes: the module's tube-type factory (may be empty: no tube type is then known).
    BathModel(std::shared_ptr<KV_COMMON::IKVTubeTypeFactory> tubeTypes, MethodDescriptionSource methods);
    ~BathModel() override;

    // Builds the parameters and test methods for the bath's firmware version; called once.
    void initialize(double firmwareVersion);
    double firmwareVersion() const;

    // A key of the bath or a method path; empty when it names nothing.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getParameter(const std::wstring& path) const;
    // A deep copy of what getParameter finds, or empty. A copy shown in converted units gets a
    // converter of its own, still following the model's units parameter, so that binding it to a
    // copied units parameter leaves the model's values alone.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getParameterCopy(const std::wstring& path) const;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getMethodParameter(const std::wstring& methodName,
                                                                      const std::wstring& key) const;

    // Empty for an identifier without a method of the bath.
    std::shared_ptr<KV_COMMON::ITestMethod> getTestMethod(std::uint16_t methodId) const;
    // Throws std::out_of_range when the bath has no method of that name.
    std::shared_ptr<KV_COMMON::ITestMethod> getTestMethodByName(const std::wstring& name) const;
    // An independent copy of the named method for a test run, with its own parameters fitted to the
    // bath's tube and boards; empty when the bath has no such method.
    std::shared_ptr<KV_COMMON::ITestMethod>
    getTestMethodCopy(const ORVANTA_CMN::ActionDescription& description) const;

    // Three forms by classification: a method path ("BaseOils" U+000B "Wash") lists that classification
    // of the method; "Method" with TAB-separated option words lists test methods; anything else lists
    // the bath's own parameters of that classification that are shown.
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level) const;
    // Also fits the range of "Target Temperature" to the current main board.
    bool isParameterShown(ORVANTA_CMN::IConfigParameter& parameter) const;
    static bool isPreheatParameter(const std::wstring& key);
    // Hides a preheat parameter (level 3) when the bath has no preheat option.
    void restrictPreheatParameter(ORVANTA_CMN::IConfigParameter& parameter) const;

    void resetMethodUserInfo();
    // Renames a user-definable method; an empty name restores its own texts.
    void setMethodUserInfo(const std::wstring& name, std::uint16_t methodId, const std::wstring& description);
    KV_COMMON::MethodUserInfo getMethodUserInfo(std::uint16_t methodId) const;

    // Appends a board in reply order (index 0 is the main micro board) and tells the test methods.
    void addMicroBoard(std::uint16_t kind, std::uint16_t revision, std::uint16_t firmwareVersion,
                       std::uint16_t options);
    void clearMicroBoards();
    // Replaces the boards by those of a board information reply, in reply order.
    void replaceMicroBoards(const std::vector<std::shared_ptr<const TLX60::MicroBoardInfo>>& boards);
    std::shared_ptr<const TLX60::MicroBoardInfo> getMicroBoardInfo(std::size_t index) const;
    // In units; 0 when there is no such board.
    double microBoardFirmwareVersion(std::size_t index) const;

    // The type named by "Tube Type"; empty when the factory knows no such identifier.
    std::shared_ptr<KV_COMMON::ITubeType> tubeType() const;
    // 0 for an unknown tube type.
    std::uint8_t numTubeSensors() const;
    // TubeSensor15KThermal for an unknown tube type.
    KV_COMMON::TubeSensorType sensorType() const;

    // Replaces the list's content by the bath's test temperatures; answers the bath's temperature units.
    ORVANTA_CMN::TemperatureUnits availableTemperatures(std::vector<double>& temperatures) const;
    // Starts with kPreheatInstalled: firmware that reports no options word has the preheat option.
    std::uint16_t options() const;
    void setOptions(std::uint16_t options);
    std::vector<double> testTemperatures() const;
    void setTestTemperatures(std::vector<double> temperatures);

private:
    using MethodTable = std::map<std::wstring, std::shared_ptr<KV_COMMON::ITestMethod>>;

    void buildParameters();
    void addTemperatureParameters();
    void addTubeParameters();
    void buildTestMethods();
    void attachTemperatureConverters();
    void linkTemperatureUnits();
    std::vector<ORVANTA_CMN::ActionDescription> defaultMethodChoices() const;
    std::vector<KV_COMMON::TubeTypeDescription> tubeTypeChoices() const;
    // The parameters of every method that show temperatures: "Preheat Temperature" and the test
    // temperatures, in method-name order.
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> methodTemperatures() const;
    bool isVeltraTube() const;
    void appendMicroBoard(std::shared_ptr<const TLX60::MicroBoardInfo> board);
    void giveOwnConverter(const std::shared_ptr<ORVANTA_CMN::IConfigParameter>& copy,
                          const std::wstring& path) const;
    void listMethods(std::vector<ORVANTA_CMN::ItemDescription>& out,
                     const std::vector<std::wstring>& tokens) const;

    std::shared_ptr<KV_COMMON::IKVTubeTypeFactory> m_tubeTypes;
    MethodDescriptionSource m_methodDescriptions;
    MethodTable m_methods;
    double m_firmwareVersion = 0.0;
    std::vector<std::shared_ptr<const TLX60::MicroBoardInfo>> m_microBoards;
    std::uint16_t m_options = kPreheatInstalled;
    std::vector<double> m_testTemperatures;
};

} // namespace TLX_62
