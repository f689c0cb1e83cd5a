/*
 * Holds what a two-bath instrument last reported: one parameter model for the instrument, one for
 * each bath, and the last status. Replies arrive through the Set... methods that TLX60Series
 * calls; the firmware version in the signature picks the layout, the text is decoded into a list
 * of writes, and the writes go into the models under their locks. Other threads read the same
 * models through the accessors. After a status reply, UpdateErrorClients offers its error to the
 * clients of the bath concerned and logs it if none takes it.
 */
#include "tlx60/driver/TLX62.h"

#include "framework/DataItem.h"
#include "framework/ICommandClient.h"
#include "framework/ICommunicationsInterface.h"
#include "framework/IInstrumentErrorClient.h"
#include "framework/IParamConverterModifiable.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/KVDropCriteria.h"
#include "kincore/MethodIDAssociations.h"
#include "kincore/NullMethod.h"
#include "tlx60/actions/TestActionFactory.h"
#include "tlx60/actions/TubeTypeFactory.h"
#include "tlx60/driver/DriverLog.h"
#include "tlx60/driver/InputStatusState.h"
#include "tlx60/driver/MethodParamsReply.h"
#include "tlx60/driver/StatusResponse.h"
#include "tlx60/driver/StatusResponse109.h"
#include "tlx60/driver/TubeParamsReply.h"
#include "tlx60/model/ParameterPaths.h"
#include "tlx60/protocol/Abort.h"
#include "tlx60/protocol/BathTempParamsReply.h"
#include "tlx60/protocol/DefaultWashParamsReply.h"
#include "tlx60/protocol/InstrumentParamsReply.h"
#include "tlx60/protocol/MethodNamesReply.h"
#include "tlx60/protocol/ParameterWrite.h"
#include "tlx60/protocol/RawCalibrationInfoParams.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "utilities/HVXException.h"
#include "utilities/HVXExceptionLogger.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace TLX_62 {

namespace {

using ORVANTA_CMN::IConfigParameter;

constexpr const wchar_t* kInstrumentType = L"TLX7.1";
constexpr const wchar_t* kMultiTempClassification = L"Test Temps";
constexpr const wchar_t* kMultiTempDesignator = L"Test Temp";
constexpr unsigned kCommunicationsLossString = 4000;

// Firmware versions above which the replies change their layout.
constexpr double kBathTemp109Firmware = 1.08;
constexpr double kStatus109Firmware = 1.08;
constexpr double kTube106Firmware = 1.05;
constexpr double kTube113Firmware = 1.12;
constexpr double kMethod106Firmware = 1.05;
constexpr double kMethod116Firmware = 1.15;
// Board firmware above which a bath has coolers (main board) and drives the sample cup heater (main
// and motor boards); instrument firmware above which the status reports the coolers running.
constexpr double kCoolersMainBoardFirmware = 1.07;
constexpr double kCoolersStatusFirmware = 1.08;
constexpr double kHeaterMainBoardFirmware = 1.0;
constexpr double kHeaterMotorBoardFirmware = 0.05;
// Bit of the low byte of a bath's miscellaneous sensor status: the coolers are running.
constexpr std::size_t kCoolersRunningBit = 3;

// Error classes: the top four bits of an error code.
constexpr std::uint16_t kErrorClassMask = 0xF000;
// Tray numbers in error records count from 1, unlike the bath indexes, which count from 0; 0
// stands for the instrument as a whole.
constexpr std::uint8_t kNoTray = 0;
constexpr std::uint8_t kFirstTray = 1;
constexpr std::uint8_t kSecondTray = 2;

// Keys of model parameters. They must match the keys the models are built with, or reading and
// writing them ends in missingParameter.
constexpr const wchar_t* kDefaultMethod = L"Default Method";
constexpr const wchar_t* kInstrumentID = L"Instrument ID";
constexpr const wchar_t* kInstrumentSN = L"Instrument SN";

// Does not return, so callers may use the pointer they have just tested without an else branch.
[[noreturn]] void missingParameter(const std::wstring& key, const char* what) {
    BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException("TLX_62::TLX62 : no " + std::string(what) +
                                                              " parameter '" + TLX60::PrintableText(key) + "'."));
}

// The value as the parameter stores it, with no unit conversion.
void writeValue(IConfigParameter& parameter, const TLX60::ParameterValue& value) {
    // The type held by the variant selects the DataItem to look for. Nothing is converted: a
    // 16-bit number meant for a parameter that stores a double throws instead of being widened.
    std::visit(
        [&](const auto& v) {
            using Value = std::decay_t<decltype(v)>;
            auto* item = dynamic_cast<ORVANTA_CMN::DataItem<Value>*>(&parameter);
            if (!item)
                missingParameter(parameter.itemDescription().key, "matching");
            item->setDataValue(v);
        },
        value);
}

void apply(IConfigParameter& parameter, const TLX60::ParameterWrite& write) {
    writeValue(parameter, write.value);
    // An empty format means that the reply has nothing to say about it, and the parameter keeps
    // the one it has.
    if (!write.format.empty())
        parameter.setFormat(write.format);
}

// The caller holds the model's lock.
template <class Model> void writeAll(const Model& model, const TLX60::ParameterWrites& writes) {
    // Writes in order and without rollback: if the third key is missing, the first two values stay
    // written and the exception goes up to Dispatch, which reports the reply as failed.
    for (const TLX60::ParameterWrite& write : writes) {
        const std::shared_ptr<IConfigParameter> parameter = model.getParameter(write.key);
        if (!parameter)
            missingParameter(write.key, "model");
        apply(*parameter, write);
    }
}

// Keeps the type and drops the value: a double becomes 0.0, a text becomes empty. The type has to
// survive, because writeValue finds the parameter's storage by it.
TLX60::ParameterValue zeroOf(const TLX60::ParameterValue& value) {
    return std::visit([](const auto& v) -> TLX60::ParameterValue { return std::decay_t<decltype(v)>{}; },
                      value);
}

// One test method's block. A preheat parameter of a bath without the preheat option is hidden and
// cleared. A block for a method the bath lacks, or for one without parameters, is skipped. The caller
// holds the bath's lock.
void writeMethodBlock(const BathModel& bath, const TLX60::MethodParamsReply::Block& block) {
    // The cast gives null both when the bath has no such method and when the method cannot be
    // configured, so one test covers the two cases.
    const auto parameters =
        std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(bath.getTestMethod(block.methodId));
    // The first key stands for the whole block. If the method knows it, the later keys must exist
    // as well, and a missing one throws.
    if (!parameters || block.writes.empty() || !parameters->getConfigParameter(block.writes.front().key, 0))
        return;
    // The options are set by SetMicroBoardInfo, so a block is judged by what the bath's boards
    // have reported up to now.
    const bool preheatInstalled = bath.options() & BathModel::kPreheatInstalled;
    for (const TLX60::ParameterWrite& write : block.writes) {
        const std::shared_ptr<IConfigParameter> parameter = parameters->getConfigParameter(write.key, 0);
        if (!parameter)
            missingParameter(write.key, "method");
        if (!preheatInstalled && BathModel::isPreheatParameter(write.key)) {
            // Raising the access level is what hides the parameter. It still gets a value and a
            // format, so that no earlier preheat setting lingers in it.
            parameter->setUserAccessLevel(ORVANTA_CMN::UserAccessLevel3);
            apply(*parameter, {write.key, zeroOf(write.value), write.format});
        } else {
            apply(*parameter, write);
        }
    }
}

// Returns a copy of the value, read under the model's lock so that no reply can change it halfway.
// The lock must allow nesting, because defaultMethod calls this while already holding it. Value
// must be the exact type the parameter stores.
template <class Value> Value readValue(const TLX60::DataModelBase& model, const std::wstring& key) {
    const auto guard = model.lock();
    const std::shared_ptr<IConfigParameter> parameter = model.getParameter(key);
    const auto* item = dynamic_cast<const ORVANTA_CMN::DataItem<Value>*>(parameter.get());
    // One test serves two failures: the cast of a null parameter is null too, and the message
    // tells an unknown key from a wrong type.
    if (!item)
        missingParameter(key, parameter ? "matching" : "model");
    return item->getValue();
}

} // namespace

// ---- Construction ----

TLX62::ModelSources TLX62::moduleSources() {
    // The module's factories live as long as the process: the pointer owns nothing.
    std::shared_ptr<KV_COMMON::IKVTubeTypeFactory> tubeTypes(std::shared_ptr<void>(),
                                                             &TLX60::TubeTypeFactory::getFactory());
    // Handed over as a function, so the method list is fetched when a bath model calls it, not
    // here.
    BathModel::MethodDescriptionSource methods = [] {
        std::vector<ORVANTA_CMN::ActionDescription> descriptions;
        TLX60::TestActionFactory::getFactory().retrieveMethodDescriptions(descriptions, std::wstring());
        return descriptions;
    };
    return {std::move(tubeTypes), std::move(methods)};
}

// The constructor for normal use: it adds the module's own factories and leaves the work to the
// one below, which takes them as an argument.
TLX62::TLX62(const ORVANTA_CMN::InstrumentSignature& signature,
             std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link,
             std::shared_ptr<ORVANTA_CMN::IErrorLogger> errorLogger,
             std::shared_ptr<HVXCMN::IPortSimulatedDevice> simulatedDevice)
    : TLX62(signature, std::move(link), std::move(errorLogger), std::move(simulatedDevice), moduleSources()) {
}

// Order matters here. The models get their firmware version and build their parameters first, then
// the serial number is written, as a write to a parameter not yet built would throw. No reply can
// interfere, because the link is not started until the driver is complete.
TLX62::TLX62(const ORVANTA_CMN::InstrumentSignature& signature,
             std::shared_ptr<ORVANTA_CMN::ICommunicationsInterface> link,
             std::shared_ptr<ORVANTA_CMN::IErrorLogger> errorLogger,
             std::shared_ptr<HVXCMN::IPortSimulatedDevice> simulatedDevice, ModelSources sources)
    : TLX60Series(signature, link, std::move(errorLogger), std::move(simulatedDevice)) {
    // Both baths share the tube type factory, and each gets its own copy of the method source.
    for (auto& bath : m_bathModels)
        bath = std::make_unique<BathModel>(sources.tubeTypes, sources.methods);
    m_instrumentModel.setFirmwareVersion(signature.firmwareVersion);
    m_instrumentModel.buildParameters();
    for (auto& bath : m_bathModels)
        bath->initialize(signature.firmwareVersion);
    SetHVXInstrumentParams(signature);
    // Takes plain pointers to the bath models and a callback that captures this driver, so the
    // object must not be used once the driver is gone.
    m_defaults = std::make_unique<ParameterDefaults>(
        std::vector<const BathModel*>{m_bathModels[0].get(), m_bathModels[1].get()},
        [this](const std::wstring& message, std::uint8_t tray, HVXCMN::HVXExceptionLevel level) {
            LogInstrumentError(message, tray, level);
        });
}

TLX62::~TLX62() {
    // Already done when the driver was made by create; here for a TLX62 started by hand.
    stopCommunications();
}

// ---- Parameters ----

void TLX62::classifications(std::vector<std::wstring>& out) const {
    std::vector<ORVANTA_CMN::ItemDescription> descriptions;
    // Asks at UserAccessLevel3 for bath 0, so the names come from the instrument and the first
    // bath.
    configParameters(descriptions, std::wstring(), ORVANTA_CMN::UserAccessLevel3, 0);
    for (const ORVANTA_CMN::ItemDescription& description : descriptions) {
        const std::wstring& classification = description.classification;
        // Looks through all of the caller's list, so a name it already held is not added twice.
        // New names keep the order in which they first appear.
        if (!classification.empty() && std::find(out.begin(), out.end(), classification) == out.end())
            out.push_back(classification);
    }
}

void TLX62::configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out,
                             const std::wstring& classification, ORVANTA_CMN::UserAccessLevel level,
                             std::uint8_t bath) const {
    // The instrument's descriptions come first for any bath value, followed by the bath's own.
    m_instrumentModel.configParameters(out, classification, level);
    // Only the two baths have parameter sets; any other value asks for the instrument's alone.
    if (bath < kNumBaths)
        m_bathModels[bath]->configParameters(out, classification, level);
}

// Hands out the model's own parameter, which later replies go on changing. A bath index of 0 or 1
// searches that bath alone; any other value searches the instrument.
std::shared_ptr<IConfigParameter> TLX62::getConfigParameter(const std::wstring& name,
                                                            std::uint8_t bath) const {
    if (bath < kNumBaths)
        return m_bathModels[bath]->getParameter(name);
    return m_instrumentModel.getParameter(name);
}

std::shared_ptr<IConfigParameter> TLX62::GetConfigParameterCopy(const std::wstring& name,
                                                                std::uint8_t bath) const {
    if (bath < kNumBaths)
        return m_bathModels[bath]->getParameterCopy(name);
    return m_instrumentModel.getParameterCopy(name);
}

void TLX62::copyConfigParameters(std::vector<std::shared_ptr<IConfigParameter>>& out,
                                 const std::wstring& classification, std::uint8_t bath,
                                 ORVANTA_CMN::UserAccessLevel level) const {
    // One bath's set is copied whole, not half before and half after a reply's block.
    std::optional<TLX60::DataModelBase::Lock> guard;
    // Stays empty when the instrument's own parameters are asked for. With a bath, the calls below
    // run inside this lock.
    if (bath < kNumBaths)
        guard = m_bathModels[bath]->lock();
    std::vector<ORVANTA_CMN::ItemDescription> descriptions;
    configParameters(descriptions, classification, level, bath);
    std::vector<std::wstring> parts;
    // For a path into a method, the descriptions carry the bare key, so the first part has to be
    // put back in front of it to find the parameter again.
    const bool methodPath = TLX60::splitParameterPath(classification, parts);
    // The caller's list may already hold entries. With three of them, first is 3 and the relinking
    // below begins at the fourth.
    const std::size_t first = out.size();
    for (const ORVANTA_CMN::ItemDescription& description : descriptions) {
        const std::wstring name =
            methodPath ? parts[0] + TLX60::kParameterPathSeparator + description.key : description.key;
        // The descriptions include the instrument's, while the search goes to one model alone; a
        // name for which that model returns no copy is left out.
        if (auto copy = GetConfigParameterCopy(name, bath))
            out.push_back(std::move(copy));
    }

    // The copies still point at the model's parameters: link them to each other instead, so that a
    // copied units parameter converts the copied values.
    const auto copies =
        std::vector<std::shared_ptr<IConfigParameter>>(out.begin() + std::ptrdiff_t(first), out.end());
    for (const std::shared_ptr<IConfigParameter>& copy : copies) {
        std::vector<std::weak_ptr<IConfigParameter>> links;
        copy->friends(links);
        // The keys are noted before clearFriends, which drops the links they are read from.
        std::vector<std::wstring> keys;
        for (const auto& link : links) {
            // A link whose parameter is gone gives no pointer and is passed over.
            if (const auto linked = link.lock())
                keys.push_back(linked->itemDescription().key);
        }
        copy->clearFriends();
        for (const std::wstring& key : keys) {
            const auto found = std::find_if(copies.begin(), copies.end(), [&](const auto& candidate) {
                return candidate->itemDescription().key == key;
            });
            // A friend that was not copied along gets no replacement, so the copy keeps no link to
            // the live model.
            if (found == copies.end())
                continue;
            copy->addFriend(*found);
            // The friend is the one that converts: it is told to take its units from this copy and
            // no longer from the model's parameter.
            if (auto* converted = dynamic_cast<ORVANTA_CMN::IParamConverterModifiable*>(found->get()))
                converted->reassignConverterDataItem(copy);
        }
    }
}

// ---- Instrument ----

void TLX62::abort(std::uint8_t element, std::shared_ptr<ORVANTA_CMN::ICommandClient> client) {
    // Addressed to the instrument as its signature stands now. The client is attached before
    // sending, since the reply may come back on the link's thread at once.
    const auto command = std::make_shared<TLX60::Abort>(instrumentSignature().addressText, element, nullptr);
    command->setCommandClient(std::move(client));
    sendCommand(command);
}

// Returns the driver's logger in every case, also for an empty or already registered client; it is
// empty when the driver was built without one. A client must not register or remove clients from
// within processError, because UpdateErrorClients holds this mutex during the call.
std::shared_ptr<ORVANTA_CMN::IErrorLogger>
TLX62::addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) {
    if (client) {
        std::lock_guard lock(m_errorClientMutex);
        if (std::find(m_errorClients.begin(), m_errorClients.end(), client) == m_errorClients.end())
            m_errorClients.push_back(std::move(client));
    }
    return GetErrorLogger();
}

void TLX62::removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) {
    if (!client)
        return;
    // Waits for a running UpdateErrorClients to finish, so once this returns the client is not
    // called any more.
    std::lock_guard lock(m_errorClientMutex);
    const auto found = std::find(m_errorClients.begin(), m_errorClients.end(), client);
    if (found != m_errorClients.end())
        m_errorClients.erase(found);
}

// Reports the mark made through setBusyFlag, not the busy bits of the status reply, which
// waitWhileBusy looks at. A bath that does not exist is never busy.
bool TLX62::busy(std::uint8_t bath) const {
    if (bath >= kNumBaths)
        return false;
    std::lock_guard lock(m_statusMutex);
    return m_busyFlags[bath];
}

void TLX62::setBusyFlag(bool busy, std::uint8_t bath) {
    if (bath >= kNumBaths)
        return;
    std::lock_guard lock(m_statusMutex);
    m_busyFlags[bath] = busy;
}

void TLX62::cleanUp() {}

std::wstring TLX62::instrumentType() const {
    return kInstrumentType;
}

std::wstring TLX62::userID() const {
    return readValue<std::wstring>(m_instrumentModel, kInstrumentID);
}

// ---- Kinematic instrument ----

std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> TLX62::currentStatus() const {
    // Null until the first status reply has been taken; callers have to test for it.
    std::lock_guard lock(m_statusMutex);
    return m_lastStatus ? m_lastStatus->getKinematicInstrumentStatus() : nullptr;
}

// Differs from currentStatus in the case of one letter and in its result: the input status with
// the error code, the local mode bit and the sensor bits. A later reply replaces m_lastStatus as a
// whole, so a caller goes on holding the object it got.
std::shared_ptr<InputStatusState> TLX62::CurrentStatus() const {
    std::lock_guard lock(m_statusMutex);
    return m_lastStatus ? m_lastStatus->getInputStatus() : nullptr;
}

// Turns the stored method name into an ID and looks that up in the bath. A name that leads to no
// method of this bath gives the null method, which the bath's table therefore has to contain.
const ORVANTA_CMN::ActionDescription& TLX62::defaultMethod(std::uint8_t bath) const {
    const BathModel& model = bathModel(bath);
    // Held over both steps, so that a reply cannot change the name between reading it and finding
    // its method.
    const auto guard = model.lock();
    const std::wstring name = readValue<std::wstring>(model, kDefaultMethod);
    std::shared_ptr<KV_COMMON::ITestMethod> method =
        model.getTestMethod(KV_COMMON::MethodIDAssociations::getMethodID(name));
    if (!method)
        method = model.getTestMethodByName(KV_COMMON::NullMethod::methodDescription().name);
    // The bath's method table keeps its methods as long as the bath lives.
    return method->description();
}

// Leaves the caller's criteria as they were.
void TLX62::dropCriteria(KV_COMMON::KVDropCriteria&, std::uint8_t) const {}

std::shared_ptr<KV_COMMON::ITestMethod> TLX62::getTestMethodCopy(const ORVANTA_CMN::ActionDescription& method,
                                                                 std::uint8_t bath) const {
    return bathModel(bath).getTestMethodCopy(method);
}

std::uint8_t TLX62::numBaths() const {
    return kNumBaths;
}

std::uint8_t TLX62::numTubeSensors(std::uint8_t bath) const {
    return bathModel(bath).numTubeSensors();
}

std::uint8_t TLX62::numTubesInBath(std::uint8_t) const {
    return kNumTubesInBath;
}

KV_COMMON::TubeSensorType TLX62::sensorType(std::uint8_t bath) const {
    return bathModel(bath).sensorType();
}

// The type given to readValue here and in the accessors below must be the one the parameter
// stores; another type throws even if it could be converted.
bool TLX62::temperatureCalibrated(std::uint8_t bath) const {
    return readValue<bool>(bathModel(bath), L"Temperature Calibrated");
}

double TLX62::temperatureOffset(std::uint8_t bath) const {
    return readValue<double>(bathModel(bath), L"Temperature Offset");
}

double TLX62::temperatureTolerance(std::uint8_t bath) const {
    return readValue<double>(bathModel(bath), L"Temperature Tolerance");
}

ORVANTA_CMN::TemperatureUnits TLX62::temperatureUnits(std::uint8_t bath) const {
    // The parameter stores a plain 16-bit number, so it is read as that and then turned into the
    // enumeration; the number is not checked against the known units.
    return ORVANTA_CMN::TemperatureUnits(readValue<std::uint16_t>(bathModel(bath), L"Temperature Units"));
}

std::uint8_t TLX62::traySize(std::uint8_t) const {
    return kTraySize;
}

std::wstring TLX62::tubeID(std::uint8_t bath) const {
    return readValue<std::wstring>(bathModel(bath), L"Tube SN");
}

// The range check for accessors that have no sensible answer for an unknown bath: index 2 throws.
// Others, such as busy or getMicroBoardInfo, test the index themselves and return an empty result.
const BathModel& TLX62::bathModel(std::uint8_t bath) const {
    if (bath >= kNumBaths)
        BOOST_THROW_EXCEPTION(HVXCMN::HVXInvalidArgumentException(
            "TLX_62::TLX62 : bath " + std::to_string(bath) + " of a two-bath instrument."));
    return *m_bathModels[bath];
}

// ---- Link ----

void TLX62::signalCommunicationsLoss() {
    {
        // Released before the clients are called, because a client that asks for currentStatus
        // while refreshing takes this mutex too.
        std::lock_guard lock(m_statusMutex);
        // Before the first status there is nothing to mark, but the clients and the logger still
        // hear of the loss.
        if (m_lastStatus)
            m_lastStatus->instrumentCommLost();
    }
    UpdateStatusClients();
    LogInstrumentError(TLX60::LoadTLX60String(kCommunicationsLossString), kNoTray, HVXCMN::HVXLevel0);
}

// ---- Secondary interfaces ----

std::shared_ptr<const ORVANTA_CMN::IMicroBoardInfo> TLX62::getMicroBoardInfo(std::size_t index,
                                                                             std::uint8_t bath) const {
    if (bath >= numBaths())
        return nullptr;
    return m_bathModels[bath]->getMicroBoardInfo(index);
}

double TLX62::getMicroBoardFirmwareVersion(std::size_t index, std::uint8_t bath) const {
    // 0.0 lies below each firmware threshold above, so an unknown bath counts as one without
    // coolers and heater.
    if (bath >= numBaths())
        return 0.0;
    return m_bathModels[bath]->microBoardFirmwareVersion(index);
}

double TLX62::getMicroBoardFirmwareVersion(const std::wstring& boardName, std::uint8_t bath) const {
    if (bath >= numBaths())
        return 0.0;
    // The loop has no bound of its own: the first index without a board ends it. A name that is
    // not found gives 0.0, and of two boards with the same name the first counts.
    for (std::size_t index = 0;; ++index) {
        const auto board = m_bathModels[bath]->getMicroBoardInfo(index);
        if (!board)
            return 0.0;
        if (board->boardName() == boardName)
            return board->firmwareVersionNumber();
    }
}

TLX60::MicroControllerOptions TLX62::getMicroControllerOptions(std::uint8_t bath) const {
    // 0 means that no option bit is set, hence no preheat and no coolers.
    return bath < numBaths() ? m_bathModels[bath]->options() : 0;
}

bool TLX62::isRemote() const {
    const auto status = CurrentStatus();
    // Remote is the absence of the local mode bit. Without a status the answer is false, as
    // nothing is known yet.
    return status && !(status->instrumentStatusCode() & InputStatusState::kLocalModeBit);
}

KV_COMMON::MethodUserInfo TLX62::getMethodUserInfo(std::uint8_t bath, std::uint16_t methodId) const {
    if (bath >= kNumBaths)
        return {};
    return m_bathModels[bath]->getMethodUserInfo(methodId);
}

ORVANTA_CMN::TemperatureUnits TLX62::getAvailableTemperatures(std::list<double>& temperatures,
                                                              std::uint8_t bath) const {
    // Celsius here is just a value to return; the caller's list stays as it was.
    if (bath >= kNumBaths)
        return ORVANTA_CMN::TemperatureCelsius;
    std::vector<double> listed;
    const ORVANTA_CMN::TemperatureUnits units = m_bathModels[bath]->availableTemperatures(listed);
    // Without a status the target is unknown, and so is what the bath can run at now.
    const auto status = CurrentStatus();
    if (!status)
        return units;
    const double target = status->targetTemperature(bath);
    // With 100 and 150 listed and a target of 120, only 150 is added; a temperature equal to the
    // target is kept. The numbers are compared as they are, so the list and the target have to be
    // in the same units. The caller's list is appended to, not cleared.
    for (double temperature : listed) {
        if (temperature >= target)
            temperatures.push_back(temperature);
    }
    return units;
}

std::wstring TLX62::multiTempClassification() const {
    return kMultiTempClassification;
}

std::wstring TLX62::multiTempDesignator() const {
    return kMultiTempDesignator;
}

// Both conditions must hold: the main board's firmware has to be above 1.07, so 1.08 passes and
// 1.07 does not, and the bath's options must contain the cooler bit.
bool TLX62::hasCoolers(std::uint8_t bath) const {
    return getMicroBoardFirmwareVersion(TLX60::MicroBoardInfo::kMainMicroBoardName, bath) >
               kCoolersMainBoardFirmware &&
           (getMicroControllerOptions(bath) & BathModel::kCoolersInstalled);
}

bool TLX62::bathCoolersEnabled(std::uint8_t bath) const {
    // Instruments up to firmware 1.08 do not report the running coolers, so the bit is not looked
    // at for them.
    if (!hasCoolers(bath) || !(instrumentSignature().firmwareVersion > kCoolersStatusFirmware))
        return false;
    const auto status = CurrentStatus();
    // hasCoolers has already turned away unknown baths, so what is not the second bath is the
    // first. Bit 3, counted from 0, has the value 8.
    return status && status->miscellaneousSensorStatus(bath == SecondBath ? SecondBath : FirstBath)
                         .test(kCoolersRunningBit);
}

bool TLX62::getDefaultValues(const std::wstring& path, std::map<std::wstring, std::wstring>& result,
                             unsigned bath) const {
    return m_defaults->getDefaultValues(path, result, bath);
}

bool TLX62::isDefaultable(const std::wstring& classification) const {
    return ParameterDefaults::isDefaultable(classification);
}

// ---- Replies ----

void TLX62::SetInstrumentParams(const std::wstring& replyData) {
    // Decoded before any lock is taken: a malformed reply throws here and leaves the model as it
    // was.
    const TLX60::ParameterWrites writes = TLX60::InstrumentParamsReply::decode(replyData);
    // The status mutex is taken before the model's lock. Code that takes the two in the opposite
    // order could deadlock with this method.
    std::lock_guard lock(m_statusMutex);
    const auto guard = m_instrumentModel.lock();
    writeAll(m_instrumentModel, writes);
}

// The serial number comes from the signature, not from a reply. The empty format leaves the
// parameter's own in place.
void TLX62::SetHVXInstrumentParams(const ORVANTA_CMN::InstrumentSignature& signature) {
    const auto guard = m_instrumentModel.lock();
    writeAll(m_instrumentModel, {{kInstrumentSN, signature.identificationText, {}}});
}

void TLX62::SetBathTemperatureParams(const std::wstring& replyText) {
    // Both layouts carry both baths in one reply, so the version decides for the two together.
    if (instrumentSignature().firmwareVersion > kBathTemp109Firmware)
        SetBathTempParams109(replyText);
    else
        SetOriginalBathTempParams(replyText);
}

namespace {

// The position in the array is the bath index. Each bath is locked on its own, so a reader may for
// a moment see the first bath new and the second still old. The decoding is finished before this
// is called; a key missing in the second bath leaves the first one written.
void writeBaths(const std::array<std::unique_ptr<BathModel>, TLX62::kNumBaths>& models,
                const std::array<TLX60::ParameterWrites, 2>& baths) {
    for (std::size_t bath = 0; bath < baths.size(); ++bath) {
        const auto guard = models[bath]->lock();
        writeAll(*models[bath], baths[bath]);
    }
}

} // namespace

void TLX62::SetBathTempParams109(const std::wstring& replyText) {
    writeBaths(m_bathModels,
               TLX60::BathTempParamsReply::decode(replyText, TLX60::BathTempParamsReply::Layout::Coolers109));
}

void TLX62::SetOriginalBathTempParams(const std::wstring& replyText) {
    writeBaths(m_bathModels,
               TLX60::BathTempParamsReply::decode(replyText, TLX60::BathTempParamsReply::Layout::Original));
}

void TLX62::SetTubeParams(const std::wstring& replyText) {
    const double firmware = instrumentSignature().firmwareVersion;
    // The highest threshold has to be tested first, since a version above 1.12 is also above 1.05.
    // Firmware 1.10 fails this test, passes the next and gets the 106 layout.
    if (firmware > kTube113Firmware)
        SetTubeParams113(replyText);
    else if (firmware > kTube106Firmware)
        SetTubeParams106(replyText);
    else
        SetOriginalTubeParams(replyText);
}

namespace {

void writeTubes(const TLX62& driver, const std::array<std::unique_ptr<BathModel>, TLX62::kNumBaths>& models,
                const std::wstring& replyText, TLX60::TubeParamsReply::Layout layout) {
    std::array<bool, 2> heater{};
    // The heater needs both boards: main above 1.0 and motor control above 0.05. A board that has
    // not been reported counts as 0.0 and so as no heater, which makes this reply depend on the
    // board information taken before it.
    for (std::uint8_t bath = 0; bath < heater.size(); ++bath)
        heater[bath] = driver.getMicroBoardFirmwareVersion(TLX60::MicroBoardInfo::kMainMicroBoardName, bath) >
                           kHeaterMainBoardFirmware &&
                       driver.getMicroBoardFirmwareVersion(TLX60::MicroBoardInfo::kMotorControlBoardName,
                                                           bath) > kHeaterMotorBoardFirmware;
    writeBaths(models, TLX60::TubeParamsReply::decode(replyText, layout, heater));
}

} // namespace

void TLX62::SetTubeParams113(const std::wstring& replyText) {
    writeTubes(*this, m_bathModels, replyText, TLX60::TubeParamsReply::Layout::Fw113);
}

void TLX62::SetTubeParams106(const std::wstring& replyText) {
    writeTubes(*this, m_bathModels, replyText, TLX60::TubeParamsReply::Layout::Fw106);
}

void TLX62::SetOriginalTubeParams(const std::wstring& replyText) {
    writeTubes(*this, m_bathModels, replyText, TLX60::TubeParamsReply::Layout::Original);
}

std::uint16_t TLX62::ConvertDutyCycleToPercentValue(std::uint16_t raw) {
    return TLX60::TubeParamsReply::dutyCycleToPercent(raw);
}

void TLX62::SetDefaultWashParams(const std::wstring& replyText) {
    writeBaths(m_bathModels, TLX60::DefaultWashParamsReply::decode(replyText));
}

void TLX62::SetMethodParams(const std::wstring& replyData) {
    const double firmware = instrumentSignature().firmwareVersion;
    // Newest layout first, as for the tubes: 1.16 gets the 116 layout, 1.15 and 1.06 the 106
    // layout, 1.05 the original one.
    if (firmware > kMethod116Firmware)
        SetMethodParams116(replyData);
    else if (firmware > kMethod106Firmware)
        SetMethodParams106(replyData);
    else
        SetOriginalMethodParams(replyData);
}

namespace {

void writeMethods(const std::array<std::unique_ptr<BathModel>, TLX62::kNumBaths>& models,
                  const std::wstring& replyData, TLX60::MethodParamsReply::Layout layout) {
    // The decoder is told how many methods there are and hands back one block for each method and
    // bath it finds, with the bath index in the block.
    const auto blocks = TLX60::MethodParamsReply::decode(
        replyData, layout, KV_COMMON::MethodIDAssociations::getNumberOfMethods());
    for (const TLX60::MethodParamsReply::Block& block : blocks) {
        // at() throws for a bath index beyond the two, which Dispatch then reports as a failed
        // reply.
        const BathModel& bath = *models.at(block.bath);
        // writeMethodBlock expects this lock. It is taken anew for each block, so readers get
        // their turn in between, and blocks already written stay if a later one throws.
        const auto guard = bath.lock();
        writeMethodBlock(bath, block);
    }
}

} // namespace

void TLX62::SetMethodParams116(const std::wstring& replyData) {
    writeMethods(m_bathModels, replyData, TLX60::MethodParamsReply::Layout::Fw116);
}

void TLX62::SetMethodParams106(const std::wstring& replyData) {
    writeMethods(m_bathModels, replyData, TLX60::MethodParamsReply::Layout::Fw106);
}

void TLX62::SetOriginalMethodParams(const std::wstring& replyData) {
    writeMethods(m_bathModels, replyData, TLX60::MethodParamsReply::Layout::Original);
}

void TLX62::SetMethodUserInfo(const std::wstring& replyData) {
    // Decoding comes before the reset, so a reply that cannot be read does not wipe the names
    // already known.
    const std::vector<TLX60::MethodNamesReply::Record> records = TLX60::MethodNamesReply::decode(replyData);
    // Both baths are emptied first, so that a method the reply no longer lists does not keep its
    // old name.
    for (const auto& bath : m_bathModels)
        bath->resetMethodUserInfo();
    for (const TLX60::MethodNamesReply::Record& record : records)
        m_bathModels.at(record.bath)->setMethodUserInfo(record.name, record.methodId, record.description);
}

void TLX62::SetMicroBoardInfo(const std::wstring& replyData) {
    const auto elements = TLX60::MicroBoardInfo::parseMicroBoardInfo(
        replyData, instrumentSignature().firmwareVersion, kNumBaths);
    // Bounded by both counts: if the reply describes a single bath, the other keeps the boards it
    // had.
    for (std::size_t bath = 0; bath < kNumBaths && bath < elements.size(); ++bath) {
        BathModel& model = *m_bathModels[bath];
        // Covers the options and the boards together, so a reader holding the lock does not find
        // new options beside old boards.
        const auto guard = model.lock();
        // A reply without options leaves the earlier ones in force, while the board list is
        // replaced in any case.
        if (elements[bath].options)
            model.setOptions(*elements[bath].options);
        model.replaceMicroBoards(elements[bath].boards);
    }
}

bool TLX62::CalibrationInfoIsValid(const TLX60::RawCalibrationInfoParams& entry) const {
    // The bath index is tested before it is used to reach into the models. A calibration made for
    // another number of tube sensors than the bath now has is not offered.
    return entry.enabled != 0 && entry.bath < kNumBaths &&
           entry.numTubeSensors == m_bathModels[entry.bath]->numTubeSensors();
}

void TLX62::SetMultiTemperatureInfo(const std::wstring& replyData) {
    const std::vector<TLX60::RawCalibrationInfoParams> entries =
        TLX60::RawCalibrationInfoParams::decode(replyData);
    // Collected apart from the models and handed over whole at the end, so no half-filled list can
    // be seen there.
    std::array<std::vector<double>, kNumBaths> temperatures;
    for (const TLX60::RawCalibrationInfoParams& entry : entries) {
        if (CalibrationInfoIsValid(entry))
            temperatures[entry.bath].push_back(entry.degrees());
    }
    // Runs for both baths even when a list is empty, which removes temperatures the instrument no
    // longer reports. Entries of 150 and 100 degrees end up as 100, 150; equal values are kept.
    for (std::size_t bath = 0; bath < kNumBaths; ++bath) {
        std::sort(temperatures[bath].begin(), temperatures[bath].end());
        m_bathModels[bath]->setTestTemperatures(std::move(temperatures[bath]));
    }
}

void TLX62::SetLastStatusResponse(const std::wstring& replyText, std::wstring& notification) {
    // Built before the mutex is taken: a record that does not fit throws here, and the previous
    // status stays stored.
    std::shared_ptr<IStatusResponse> status = instrumentSignature().firmwareVersion > kStatus109Firmware
                                                  ? StatusResponse109::create(replyText)
                                                  : StatusResponse::create(replyText);
    std::lock_guard lock(m_statusMutex);
    m_lastStatus = std::move(status);
    // Taken from the new status under the same lock, so a loss of the link cannot come between
    // storing and reading.
    notification = m_lastStatus->getCommandType();
}

// ---- Errors ----

bool TLX62::HandleError(std::uint16_t code, std::uint8_t bath) {
    switch (code & kErrorClassMask) {
    case 0x8000:
    case 0xE000:
        return true;
    case 0x4000:
    case 0x5000:
    case 0xC000:
        return bath == 0;
    case 0x2000:
    case 0x3000:
    case 0xA000:
        return bath == 1;
    // A class not listed here concerns no client, so UpdateErrorClients ends up logging the error.
    default:
        return false;
    }
}

// Must group the classes as HandleError does: bath 0 becomes tray 1 and bath 1 tray 2. For
// example, 0x3007 masks to 0x3000 and gives tray 2. Classes that concern both baths, and unknown
// ones, give 0.
std::uint8_t TLX62::GetTrayFromErrorCode(std::uint16_t code) {
    switch (code & kErrorClassMask) {
    case 0x4000:
    case 0x5000:
    case 0xC000:
        return kFirstTray;
    case 0x2000:
    case 0x3000:
    case 0xA000:
        return kSecondTray;
    default:
        return kNoTray;
    }
}

bool TLX62::UpdateErrorClients() {
    // Taken before the error-client mutex: the two locks are never held together.
    const std::shared_ptr<InputStatusState> status = CurrentStatus();
    if (!status)
        return false;
    const std::uint16_t code = status->lastErrorCode();
    // Code 0 means that no error is pending. The false result keeps Dispatch from sending a
    // command to clear one.
    if (code == 0)
        return false;
    const std::wstring message = status->lastError();
    const HVXCMN::HVXExceptionLevel level = status->errorLevel();
    // Set once a client has dealt with the error. Later clients are still called and are given the
    // flag, so they can tell that someone has taken it.
    bool handled = false;
    {
        // Held while the clients are called, so that none is removed while it handles the error.
        std::lock_guard lock(m_errorClientMutex);
        for (const auto& client : m_errorClients) {
            try {
                // The bath test comes first, so a client of the other bath is not called at all.
                if (HandleError(code, client->elementIndex()) &&
                    client->processError(message, level, handled))
                    handled = true;
            } catch (...) {
                // A failing client counts as not having handled the error; the loop goes on, and
                // the error can still be logged below.
                TLX60::LogDriverFailure("TLX_62::TLX62::UpdateErrorClients() : an error client failed: " +
                                        TLX60::DescribeException(std::current_exception()));
            }
        }
    }
    // The logger is the fallback, so an error that a client has taken is not recorded here as
    // well.
    if (!handled)
        LogInstrumentError(message, GetTrayFromErrorCode(code), level);
    // True even if no client took the error: it has then been handed to LogInstrumentError, and
    // Dispatch may clear it in the instrument.
    return true;
}

} // namespace TLX_62
