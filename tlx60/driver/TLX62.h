#pragma once

#include "framework/IControlSource.h"
#include "framework/IDefaultInfoProvider.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "kincore/IKVTubeTypeFactory.h"
#include "kincore/IMethodUserInfoProvider.h"
#include "kincore/ISupportsBathCooling.h"
#include "platform/system/Export.h"
#include "tlx60/driver/IMicroBoardsInfoProvider.h"
#include "tlx60/driver/IMicroControllerOptionsProvider.h"
#include "tlx60/driver/TLX60Series.h"
#include "tlx60/model/BathModel.h"
#include "tlx60/model/InstrumentModel.h"
#include "tlx60/model/ParameterDefaults.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace TLX60 {
struct RawCalibrationInfoParams;
}

namespace TLX_62 {

class IStatusResponse;
class InputStatusState;

// The driver of a TLX62: two baths with one tube each and a tray of 14 positions per bath. It keeps
// the instrument's parameters in its models, fills them from the parameter replies and the status
// reply, answers the kinematic-instrument operations from them and hands firmware errors to the
// registered error clients.
//
// Bath arguments are 0 and 1. 255 as the bath of configParameters and copyConfigParameters asks for
// the instrument's parameters alone; getConfigParameter reads the instrument's parameters for every
// value above 1. The per-bath getters of the kinematic interface (numTubeSensors, sensorType, the
// temperature getters, tubeID, defaultMethod, getTestMethodCopy) throw
// HVXCMN::HVXInvalidArgumentException for any other bath; the providers answer 0 or empty.
//
// Threads: replies, status and the loss of the link arrive on the link's thread; everything else
// comes from action, tray and user-interface threads. The status mutex guards the last status and
// the busy flags, the error-client mutex the error clients; the two are never held together. The
// models keep their own locks: a reply handler holds a model's lock while it writes one block.
class ORVANTA_EXPORT TLX62 : public TLX60::TLX60Series,
                             public ORVANTA_CMN::IMicroBoardsInfoProvider,
                             public TLX60::IMicroControllerOptionsProvider,
                             public ORVANTA_CMN::IControlSource,
                             public KV_COMMON::IMethodUserInfoProvider,
                             public ORVANTA_CMN::IMultiTemperatureInfoProvider,
                             public KV_COMMON::ISupportsBathCooling,
                             public ORVANTA_CMN::IDefaultInfoProvider {
public:
    static constexpr std::uint8_t kNumBaths = 2;
    static constexpr std::uint8_t kNumTubesInBath = 1;
    static constexpr std::uint8_t kTraySize = 14;
    // The bath argument that asks for the instrument's parameters alone.
    static constexpr std::uint8_t kInstrumentOnly = 255;

    using DefaultCondition = ParameterDefaults::DefaultCondition;

    // Where the bath models find the tube types and the test methods the module offers.
    struct ModelSources {
        std::shared_ptr<KV_COMMON::IKVTubeTypeFactory> tubeTypes;
        BathModel::MethodDescriptionSource methods;
    };

    // The module's tube-type and test-action factories.
    static ModelSources moduleSources();

    // Throws HVXCMN::HVXInvalidArgumentException without a link. The logger and the simulated device
    // (a real instrument has none) may be empty. Made through TLX60Series::create (of this class or of
    // a subclass), which lets the link deliver to the driver and send only once the whole driver is
    // built; a driver constructed otherwise does not talk to its link.
    TLX62(const ORVANTA_CMN::InstrumentSignature& signature,
          std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link,
          std::shared_ptr<ORVANTA_CMN::IErrorLogger> errorLogger,
          std::shared_ptr<HVXCMN::IPortSimulatedDevice> simulatedDevice);
    TLX62(const ORVANTA_CMN::InstrumentSignature& signature,
          std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link,
          std::shared_ptr<ORVANTA_CMN::IErrorLogger> errorLogger,
          std::shared_ptr<HVXCMN::IPortSimulatedDevice> simulatedDevice, ModelSources sources);
    ~TLX62() override;

    // ---- IConfigurable, IConfigurableWithCopy ----
    // The distinct non-empty classifications of the parameters of the instrument and bath 0.
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t bath) const override;
    // A name of the form method name, U+000B, key addresses a parameter of the bath's test method.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& name,
                                                                      std::uint8_t bath) const override;
    // Independent copies of what configParameters lists (a parameter that cannot be copied is left
    // out). The copies are linked among themselves as the originals are: a copied units parameter
    // converts the copied values, never the model's.
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>& out,
                              const std::wstring& classification, std::uint8_t bath,
                              ORVANTA_CMN::UserAccessLevel level) const override;

    // ---- IInstrument ----
    // Sends "AB" for the element (0, 1 the baths, 2 the instrument); the client hears the reply.
    void abort(std::uint8_t element, std::shared_ptr<ORVANTA_CMN::ICommandClient> client) override;
    std::shared_ptr<ORVANTA_CMN::IErrorLogger>
    addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) override;
    // False for a bath the instrument does not have.
    bool busy(std::uint8_t bath) const override;
    void cleanUp() override;
    std::wstring instrumentType() const override;
    void removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) override;
    // Ignored for a bath the instrument does not have.
    void setBusyFlag(bool busy, std::uint8_t bath) override;
    std::wstring userID() const override;

    // ---- IKinematicInstrument ----
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override;
    // The bath's test method named by its "Default Method"; the null method when that names none.
    // Valid as long as the driver lives.
    const ORVANTA_CMN::ActionDescription& defaultMethod(std::uint8_t bath) const override;
    // A TLX62 keeps no drop criteria of its own: the set is left as it is.
    void dropCriteria(KV_COMMON::KVDropCriteria& criteria, std::uint8_t bath) const override;
    std::shared_ptr<KV_COMMON::ITestMethod> getTestMethodCopy(const ORVANTA_CMN::ActionDescription& method,
                                                              std::uint8_t bath) const override;
    std::uint8_t numBaths() const override;
    std::uint8_t numTubeSensors(std::uint8_t bath) const override;
    std::uint8_t numTubesInBath(std::uint8_t bath) const override;
    KV_COMMON::TubeSensorType sensorType(std::uint8_t bath) const override;
    bool temperatureCalibrated(std::uint8_t bath) const override;
    double temperatureOffset(std::uint8_t bath) const override;
    double temperatureTolerance(std::uint8_t bath) const override;
    ORVANTA_CMN::TemperatureUnits temperatureUnits(std::uint8_t bath) const override;
    std::uint8_t traySize(std::uint8_t bath) const override;
    std::wstring tubeID(std::uint8_t bath) const override;

    // ---- ICommandResponseClient ----
    // Marks the last status as not connected, refreshes the status clients and logs the loss.
    void signalCommunicationsLoss() override;

    // ---- IMicroBoardsInfoProvider ----
    std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo> getMicroBoardInfo(std::size_t index,
                                                                          std::uint8_t bath) const override;
    double getMicroBoardFirmwareVersion(std::size_t index, std::uint8_t bath) const override;
    double getMicroBoardFirmwareVersion(const std::wstring& boardName, std::uint8_t bath) const override;

    // ---- IMicroControllerOptionsProvider ----
    TLX60::MicroControllerOptions getMicroControllerOptions(std::uint8_t bath) const override;

    // ---- IControlSource ----
    // True while the instrument is in remote mode; false before the first status reply.
    bool isRemote() const override;

    // ---- IMethodUserInfoProvider ----
    // Empty for a bath or method the instrument does not have.
    KV_COMMON::MethodUserInfo getMethodUserInfo(std::uint8_t bath, std::uint16_t methodId) const override;

    // ---- IMultiTemperatureInfoProvider ----
    // Appends the bath's calibrated test temperatures that are not below the bath's target
    // temperature, ascending; none before the first status reply or for a bath the instrument does
    // not have. Returns the bath's units.
    ORVANTA_CMN::TemperatureUnits getAvailableTemperatures(std::list<double>& temperatures,
                                                           std::uint8_t bath) const override;
    std::wstring multiTempClassification() const override;
    std::wstring multiTempDesignator() const override;

    // ---- ISupportsBathCooling ----
    // False before the first status reply.
    bool bathCoolersEnabled(std::uint8_t bath) const override;
    bool hasCoolers(std::uint8_t bath) const override;

    // ---- IDefaultInfoProvider ----
    bool getDefaultValues(const std::wstring& path, std::map<std::wstring, std::wstring>& result,
                          unsigned bath) const override;
    bool isDefaultable(const std::wstring& classification) const override;

private:
    // ---- Reply handlers (TLX60Series) ----
    void SetBathTemperatureParams(const std::wstring& replyText) override;
    void SetDefaultWashParams(const std::wstring& replyText) override;
    void SetInstrumentParams(const std::wstring& replyData) override;
    void SetLastStatusResponse(const std::wstring& replyText, std::wstring& notification) override;
    void SetMethodParams(const std::wstring& replyData) override;
    void SetMethodUserInfo(const std::wstring& replyData) override;
    void SetMicroBoardInfo(const std::wstring& replyData) override;
    void SetMultiTemperatureInfo(const std::wstring& replyData) override;
    void SetTubeParams(const std::wstring& replyText) override;
    bool UpdateErrorClients() override;

    // The layouts of the bath temperature, tube and method replies, by firmware version.
    void SetBathTempParams109(const std::wstring& replyText);
    void SetOriginalBathTempParams(const std::wstring& replyText);
    void SetTubeParams113(const std::wstring& replyText);
    void SetTubeParams106(const std::wstring& replyText);
    void SetOriginalTubeParams(const std::wstring& replyText);
    void SetMethodParams116(const std::wstring& replyData);
    void SetMethodParams106(const std::wstring& replyData);
    void SetOriginalMethodParams(const std::wstring& replyData);

    void SetHVXInstrumentParams(const ORVANTA_CMN::InstrumentSignature& signature);
    std::shared_ptr<InputStatusState> CurrentStatus() const;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> GetConfigParameterCopy(const std::wstring& name,
                                                                          std::uint8_t bath) const;
    // Whether an error client working on the bath takes an error of that code.
    static bool HandleError(std::uint16_t code, std::uint8_t bath);
    // The tray an error of that code concerns: 1 for bath 0, 2 for bath 1, 0 for none.
    static std::uint8_t GetTrayFromErrorCode(std::uint16_t code);
    static std::uint16_t ConvertDutyCycleToPercentValue(std::uint16_t raw);
    bool CalibrationInfoIsValid(const TLX60::RawCalibrationInfoParams& entry) const;

    // Throws HVXCMN::HVXInvalidArgumentException for a bath the instrument does not have.
    const BathModel& bathModel(std::uint8_t bath) const;

    InstrumentModel m_instrumentModel;
    std::array<std::unique_ptr<BathModel>, kNumBaths> m_bathModels;
    std::unique_ptr<ParameterDefaults> m_defaults;

    mutable std::mutex m_statusMutex;
    std::shared_ptr<IStatusResponse> m_lastStatus;
    std::array<bool, kNumBaths> m_busyFlags{};

    mutable std::mutex m_errorClientMutex;
    std::vector<std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>> m_errorClients;
};

} // namespace TLX_62
