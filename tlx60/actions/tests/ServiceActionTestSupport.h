/*
 * Lets a test decide what an action reads from its instrument while the action's commands still
 * travel over the scripted link. ControlledInstrument forwards commands, aborts and error logging
 * to an inner scripted instrument, and answers the rest from fields that one mutex guards, so a
 * test may change them while an action runs on another thread. The status comes from the link
 * until setStatus replaces it, and again after clearStatus. The parameter helpers make the objects
 * that setParameter and parameter sources hand out. SecurityLevelScope and BackgroundRun tie a
 * global setting and a running thread to a scope.
 */
#pragma once

// Test pieces of the service, configuration and instrument actions, over the scripted link of
// ActionTestSupport.h: an instrument whose model side (status, parameters, methods, sensors) the test
// controls while its commands go over a ScriptedInstrument's link; status snapshots built from
// fields; a test-method copy over a method model; and a scoped security level.

#include "ActionTestSupport.h"

#include "framework/ActionDescription.h"
#include "framework/ConfigParameterMap.h"
#include "framework/ErrorInfo.h"
#include "framework/IAction.h"
#include "framework/IAddressChangeable.h"
#include "framework/IControlSource.h"
#include "framework/IInstrumentErrorClient.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "framework/InstrumentAddressDataItem.h"
#include "framework/SecurityLevel.h"
#include "kincore/IMethodUserInfoProvider.h"
#include "kincore/ITestMethod.h"
#include "kincore/MethodUserInfo.h"
#include "tlx60/actions/ServiceAccess.h"
#include "tlx60/driver/IStatusResponse.h"
#include "tlx60/driver/StatusResponse.h"
#include "tlx60/driver/StatusResponse109.h"
#include "tlx60/model/MethodModel.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace serviceactiontest {

using tlx60actiontest::Answer;
using tlx60actiontest::EventLog;
using tlx60actiontest::kEventDeadline;
using tlx60actiontest::ScriptedInstrument;
using tlx60actiontest::ScriptedLink;

// What a status snapshot shows; the rest of the record is neutral.
struct StatusSpec {
    // True gives an instrument status byte of 0x01, false one of 0x00.
    bool localMode = false;
    // Bit n: bath n's tray busy.
    std::uint8_t busyBaths = 0;
    // In this array and the two below, the index is the bath.
    std::array<std::uint8_t, 2> trayStatusCode{0, 0};
    std::array<double, 2> currentTemperature{40.0, 40.0};
    std::array<double, 2> targetTemperature{40.0, 40.0};
    // The snapshot the driver marks when the link is lost.
    bool linkLost = false;
};

// Writes the fields as a reply text and lets the driver's response class parse it, so a test's
// snapshot goes through the same decoding as a reply from the link. The layout flag has to pick
// the text and the parser together, since each parser is paired with its own layout.
inline std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> makeStatus(const StatusSpec& spec,
                                                                               bool layout84 = true) {
    protocoltest::StatusFields fields;
    fields.lastErrorCode = 0;
    fields.errorLevel = 0;
    fields.miscellaneous = {0, 0};
    fields.instrumentStatus = spec.localMode ? 0x01 : 0x00;
    fields.busy = spec.busyBaths;
    fields.trayStatusCode = spec.trayStatusCode;
    for (std::size_t bath = 0; bath < 2; ++bath) {
        // The reply carries whole thousandths of a degree: 40.0 becomes 40000. Rounding matters
        // because a product can fall just short, as 1.005 times 1000 does at 1004.9999999999999,
        // and a plain cast would lose a thousandth.
        fields.currentTemperature[bath] = std::int32_t(std::lround(spec.currentTemperature[bath] * 1000.0));
        fields.targetTemperature[bath] = std::int32_t(std::lround(spec.targetTemperature[bath] * 1000.0));
    }
    const std::wstring text = protocoltest::statusReply(fields, layout84);
    const std::shared_ptr<TLX_62::IStatusResponse> response =
        layout84 ? TLX_62::StatusResponse109::create(text) : TLX_62::StatusResponse::create(text);
    // The mark is made on the response, so it has to come before the snapshot is taken from it.
    if (spec.linkLost)
        response->instrumentCommLost();
    return response->getKinematicInstrumentStatus();
}

// A test method's copy whose parameters are those of a method model.
class MethodCopy : public KV_COMMON::ITestMethod, public ORVANTA_CMN::IConfigurable {
public:
    // The firmware version is handed to the method model; getTestMethodCopy passes the
    // instrument's own, so the copy's parameters match the instrument under test.
    MethodCopy(ORVANTA_CMN::ActionDescription description, double firmwareVersion)
        : m_description(std::move(description)),
          m_model(TLX60::MethodModel::create(firmwareVersion, TLX60::MethodModel::kAllBulbs)) {}

    const ORVANTA_CMN::ActionDescription& description() const override { return m_description; }
    bool isUserDefinable() const override { return false; }
    // Looks the key up at index 0 and ignores a key the model does not have, so a misspelt key
    // shows only as an unchanged value.
    void setParameterValue(const std::wstring& key, const std::wstring& value) override {
        if (const auto parameter = m_model->getConfigParameter(key, 0))
            parameter->setValue(value, false);
    }
    void classifications(std::vector<std::wstring>& out) const override { m_model->classifications(out); }
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t index) const override {
        m_model->configParameters(out, classification, level, index);
    }
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override {
        return m_model->getConfigParameter(key, index);
    }

private:
    const ORVANTA_CMN::ActionDescription m_description;
    const std::shared_ptr<TLX60::MethodModel> m_model;
};

// A TLX62 as the actions see it: commands, replies, the error logger and, unless the test sets one,
// the status come from a ScriptedInstrument over a ScriptedLink; the rest of the model is the test's.
// No status interval, so the actions' fixed pauses take no time.
class ControlledInstrument : public protocoltest::ModelStubs<KV_COMMON::IKinematicInstrument>,
                             public KV_COMMON::IMethodUserInfoProvider,
                             public ORVANTA_CMN::IMultiTemperatureInfoProvider,
                             public ORVANTA_CMN::IControlSource,
                             public ORVANTA_CMN::IAddressChangeable {
public:
    // Makes a fresh set of parameters (copies) of one classification and element.
    using ParameterSource = std::function<std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>()>;

    // The version goes to the inner instrument alone; instrumentSignature reads it back from
    // there, which keeps one source for it.
    explicit ControlledInstrument(EventLog& log, double firmwareVersion = tlx60actiontest::kFirmware116)
        : m_inner(ScriptedInstrument::create(log, firmwareVersion)) {
        m_defaultMethod.name = L"Base Oils";
        m_defaultMethod.actionType = 3;
    }

    ScriptedInstrument& inner() { return *m_inner; }
    ScriptedLink& link() { return m_inner->link(); }
    std::vector<std::wstring> trace() { return link().trace(); }
    std::vector<std::wstring> lines() { return link().sent(); }

    // ---- What the test controls ----

    // An empty status hands the status back to the scripted link.
    void setStatus(std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> status) {
        // The lock lets a test change the status while an action on another thread reads it. A
        // snapshot already handed out stays valid, because its reader shares ownership of it.
        std::lock_guard lock(m_mutex);
        m_status = std::move(status);
        m_statusSet = true;
    }
    void clearStatus() {
        std::lock_guard lock(m_mutex);
        m_status.reset();
        m_statusSet = false;
    }
    void setSensors(std::uint8_t bath, KV_COMMON::TubeSensorType type, std::uint8_t count) {
        std::lock_guard lock(m_mutex);
        // Access through at throws std::out_of_range for a bath other than 0 or 1, here and in the
        // other calls that take a bath for sensors or offsets.
        m_sensorType.at(bath) = type;
        m_sensorCount.at(bath) = count;
    }
    void setTemperatureOffset(std::uint8_t bath, double offset) {
        std::lock_guard lock(m_mutex);
        m_offset.at(bath) = offset;
    }
    void setSimulated(bool simulated) {
        std::lock_guard lock(m_mutex);
        m_simulated = simulated;
    }
    void setRemote(bool remote) {
        std::lock_guard lock(m_mutex);
        m_remote = remote;
    }
    void setTemperatures(std::list<double> temperatures) {
        std::lock_guard lock(m_mutex);
        m_temperatures = std::move(temperatures);
    }
    void setMethodUserInfo(std::uint8_t bath, std::uint16_t method, KV_COMMON::MethodUserInfo info) {
        std::lock_guard lock(m_mutex);
        // A second call for the same bath and method replaces the first entry.
        m_methodUserInfo[{bath, method}] = std::move(info);
    }
    // The driver's parameter getConfigParameter answers for the element.
    void setParameter(std::uint8_t element, std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter) {
        std::lock_guard lock(m_mutex);
        // The parameter must not be null, as its own key files it. The move is only a cast at this
        // point: the pointer is emptied by the assignment, after the key has been read. An earlier
        // parameter with the same key and element is replaced.
        m_parameters[element][parameter->itemDescription().key] = std::move(parameter);
    }
    void setParameterSource(const std::wstring& classification, std::uint8_t element,
                            ParameterSource source) {
        std::lock_guard lock(m_mutex);
        // The source is kept and called again on every matching copyConfigParameters, not run once
        // here.
        m_sources[{classification, element}] = std::move(source);
    }
    // How often getTestMethodCopy was called, over all methods and baths.
    int methodCopies() {
        std::lock_guard lock(m_mutex);
        return m_methodCopies;
    }
    std::vector<std::wstring> addressChanges() {
        std::lock_guard lock(m_mutex);
        return m_addressChanges;
    }
    // Reports an instrument error to the error clients registered now.
    void raiseError(const std::wstring& text, HVXCMN::HVXExceptionLevel level) {
        // The list is copied under the lock and the clients are called without it. A client may
        // then remove itself from within processError, which would otherwise lock the same mutex
        // twice. The copied pointers also keep each client alive until it has been told.
        std::vector<std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>> clients;
        {
            std::lock_guard lock(m_mutex);
            clients = m_errorClients;
        }
        for (const auto& client : clients)
            client->processError(text, level, false);
    }

    // ---- IInstrument ----

    // The firmware stops the element's operation: its tray is no longer busy.
    void abort(std::uint8_t element, std::shared_ptr<ORVANTA_CMN::ICommandClient> client) override {
        // Only the link's bath state is changed. A status fixed with setStatus goes on showing its
        // own busy bits after an abort.
        m_inner->abort(element, std::move(client));
        // The link is scripted for baths 0 and 1; an abort of another element is just forwarded.
        if (element < 2) {
            // The state is read, changed and written back whole, so the bath's other values
            // survive.
            tlx60actiontest::BathState state = link().bath(element);
            state.busyPolls = 0;
            link().setBath(element, state);
        }
    }
    std::shared_ptr<ORVANTA_CMN::IErrorLogger>
    addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) override {
        {
            // The client is kept twice: here for raiseError, and in the inner instrument, which
            // supplies the error logger. The first registration copies the pointer because the
            // second one moves it away.
            std::lock_guard lock(m_mutex);
            m_errorClients.push_back(client);
        }
        return m_inner->addErrorClient(std::move(client));
    }
    void removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) override {
        {
            std::lock_guard lock(m_mutex);
            // Removes every entry equal to the client, so one added twice is gone after a single
            // call; an unknown client changes nothing.
            std::erase(m_errorClients, client);
        }
        m_inner->removeErrorClient(std::move(client));
    }
    // Status clients are not kept, so setStatus notifies nobody. A test whose object listens for
    // the status must prompt it itself, as the monitor tests do with refreshStatus.
    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override {
        return m_inner->instrumentSignature();
    }
    bool isSimulated() const override {
        std::lock_guard lock(m_mutex);
        return m_simulated;
    }
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command) override {
        m_inner->sendCommand(std::move(command));
    }
    std::int64_t statusQueryInterval() const override { return 0; }
    // Returns null when the test has set nothing for the element or the key. The lookup uses find,
    // since indexing would insert empty entries and is not possible on a const map.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t element) const override {
        std::lock_guard lock(m_mutex);
        const auto parameters = m_parameters.find(element);
        if (parameters == m_parameters.end())
            return nullptr;
        const auto found = parameters->second.find(key);
        return found == parameters->second.end() ? nullptr : found->second;
    }
    // Appends to the list without clearing it, and adds nothing when no source was set. The access
    // level is ignored, so a source's parameters come back at every level.
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>& out,
                              const std::wstring& classification, std::uint8_t element,
                              ORVANTA_CMN::UserAccessLevel) const override {
        // The source is copied out so that it runs without the lock: it may then call the
        // instrument's own getters without locking the mutex twice.
        ParameterSource source;
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_sources.find({classification, element});
            if (found != m_sources.end())
                source = found->second;
        }
        if (source) {
            for (auto& parameter : source())
                out.push_back(std::move(parameter));
        }
    }

    // ---- IKinematicInstrument ----

    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override {
        {
            std::lock_guard lock(m_mutex);
            // The flag decides, not the pointer: after setStatus with a null pointer this returns
            // null, and only clearStatus brings the link's status back.
            if (m_statusSet)
                return m_status;
        }
        return m_inner->currentStatus();
    }
    // Returns a reference without locking, which holds because the constructor is the only place
    // that writes the default method.
    const ORVANTA_CMN::ActionDescription& defaultMethod(std::uint8_t) const override {
        return m_defaultMethod;
    }
    std::shared_ptr<KV_COMMON::ITestMethod> getTestMethodCopy(const ORVANTA_CMN::ActionDescription& method,
                                                              std::uint8_t) const override {
        std::lock_guard lock(m_mutex);
        ++m_methodCopies;
        // Runs with the mutex held, which works because instrumentSignature does not take it. Each
        // call makes a new object, so a value set on one copy does not show in the next.
        return std::make_shared<MethodCopy>(method, instrumentSignature().firmwareVersion);
    }
    std::uint8_t numTubeSensors(std::uint8_t bath) const override {
        std::lock_guard lock(m_mutex);
        return m_sensorCount.at(bath);
    }
    KV_COMMON::TubeSensorType sensorType(std::uint8_t bath) const override {
        std::lock_guard lock(m_mutex);
        return m_sensorType.at(bath);
    }
    double temperatureOffset(std::uint8_t bath) const override {
        std::lock_guard lock(m_mutex);
        return m_offset.at(bath);
    }

    // ---- Providers ----

    KV_COMMON::MethodUserInfo getMethodUserInfo(std::uint8_t bath, std::uint16_t methodId) const override {
        std::lock_guard lock(m_mutex);
        const auto found = m_methodUserInfo.find({bath, methodId});
        // A pair the test has not set gives a default-constructed record, not an error.
        return found == m_methodUserInfo.end() ? KV_COMMON::MethodUserInfo{} : found->second;
    }
    // Adds to the end of the caller's list and keeps what is there. The unit is fixed, so the
    // numbers given to setTemperatures count as Fahrenheit.
    ORVANTA_CMN::TemperatureUnits getAvailableTemperatures(std::list<double>& temperatures,
                                                           std::uint8_t) const override {
        std::lock_guard lock(m_mutex);
        temperatures.insert(temperatures.end(), m_temperatures.begin(), m_temperatures.end());
        return ORVANTA_CMN::TemperatureFahrenheit;
    }
    std::wstring multiTempClassification() const override { return L"Test Temps"; }
    std::wstring multiTempDesignator() const override { return L"Test Temp"; }
    bool isRemote() const override {
        std::lock_guard lock(m_mutex);
        return m_remote;
    }
    // Only notes the text, in call order, for addressChanges; nothing goes over the link.
    void changeAddress(const std::wstring& addressText) override {
        std::lock_guard lock(m_mutex);
        m_addressChanges.push_back(addressText);
    }

private:
    // The pointer is fixed for the instrument's life, so inner and link can hand out references
    // without the lock.
    const std::shared_ptr<ScriptedInstrument> m_inner;
    ORVANTA_CMN::ActionDescription m_defaultMethod;

    // Mutable because the const getters lock it too. It is not recursive: code that holds it must
    // not call a method here that locks it.
    mutable std::mutex m_mutex;
    // Kept apart from the pointer so that a null status the test has set differs from no status
    // set.
    bool m_statusSet = false;
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> m_status;
    // The two baths differ in sensor type and, below, in count (3 and 4), so a value read for the
    // wrong bath can be told apart.
    std::array<KV_COMMON::TubeSensorType, 2> m_sensorType{KV_COMMON::TubeSensorOptical,
                                                          KV_COMMON::TubeSensor15KThermal};
    std::array<std::uint8_t, 2> m_sensorCount{3, 4};
    std::array<double, 2> m_offset{0.0, 0.0};
    bool m_simulated = false;
    bool m_remote = true;
    std::list<double> m_temperatures;
    std::map<std::pair<std::uint8_t, std::uint16_t>, KV_COMMON::MethodUserInfo> m_methodUserInfo;
    // Outer key: the element; inner key: the parameter's own key.
    std::map<std::uint8_t, ORVANTA_CMN::ConfigParameterMap> m_parameters;
    std::map<std::pair<std::wstring, std::uint8_t>, ParameterSource> m_sources;
    // Mutable because getTestMethodCopy is const and counts its calls.
    mutable int m_methodCopies = 0;
    std::vector<std::wstring> m_addressChanges;
    // Owning pointers: a client that is not removed lives as long as this instrument.
    std::vector<std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>> m_errorClients;
};

// Parameters as a driver's model holds them; each call makes a new object.
inline std::shared_ptr<ORVANTA_CMN::IConfigParameter> onlyParameter(ORVANTA_CMN::ConfigParameterMap& map) {
    // The map must hold an entry, since begin of an empty map cannot be dereferenced. The returned
    // pointer keeps the parameter alive after the caller's local map is gone.
    return map.begin()->second;
}
// Builds through the same kind of Add function for each type, with a throwaway map to receive the
// result. One key serves for all three names the function takes, and the classification for both
// of its texts.
inline std::shared_ptr<ORVANTA_CMN::IConfigParameter>
uint8Parameter(const std::wstring& key, std::uint8_t value, const std::wstring& classification,
               ORVANTA_CMN::UserAccessLevel level = ORVANTA_CMN::UserAccessLevel0, std::uint32_t id = 0) {
    ORVANTA_CMN::ConfigParameterMap map;
    ORVANTA_CMN::AddUINT8(map, value, id, key, key, key, classification, classification, L"%d", level, {},
                          ORVANTA_CMN::UITypeText);
    return onlyParameter(map);
}
// Takes no level or id: both stay at their lowest, UserAccessLevel0 and 0.
inline std::shared_ptr<ORVANTA_CMN::IConfigParameter>
uint16Parameter(const std::wstring& key, std::uint16_t value, const std::wstring& classification) {
    ORVANTA_CMN::ConfigParameterMap map;
    ORVANTA_CMN::AddUINT16(map, value, 0, key, key, key, classification, classification, L"%d",
                           ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeText);
    return onlyParameter(map);
}
// The format gives the text two decimals, so 37.5 reads as 37.50.
inline std::shared_ptr<ORVANTA_CMN::IConfigParameter> doubleParameter(const std::wstring& key, double value,
                                                                      const std::wstring& classification) {
    ORVANTA_CMN::ConfigParameterMap map;
    ORVANTA_CMN::AddDouble(map, value, 0, key, key, key, classification, classification, L"%.2f",
                           ORVANTA_CMN::UserAccessLevel0, {}, ORVANTA_CMN::UITypeText);
    return onlyParameter(map);
}
// Text needs no number format, so the arguments differ from those of the helpers above.
inline std::shared_ptr<ORVANTA_CMN::IConfigParameter> wstringParameter(const std::wstring& key,
                                                                       const std::wstring& value,
                                                                       const std::wstring& classification,
                                                                       std::uint32_t id = 0) {
    ORVANTA_CMN::ConfigParameterMap map;
    ORVANTA_CMN::AddWString(map, value, id, key, key, key, classification, classification, 64, std::wstring(),
                            ORVANTA_CMN::UserAccessLevel0);
    return onlyParameter(map);
}
inline std::shared_ptr<ORVANTA_CMN::IConfigParameter> addressParameter(const std::wstring& key,
                                                                       ORVANTA_CMN::InstrumentAddress value,
                                                                       const std::wstring& classification) {
    ORVANTA_CMN::ConfigParameterMap map;
    ORVANTA_CMN::AddInstrumentAddress(map, value, 0, key, key, key, classification, classification,
                                      ORVANTA_CMN::UserAccessLevel0);
    return onlyParameter(map);
}

// The security level the service rule sees while the object lives.
class SecurityLevelScope {
public:
    // The level is captured by value, so the installed source does not refer back to this object.
    explicit SecurityLevelScope(ORVANTA_CMN::SecurityLevel level) {
        TLX60::ServiceAccess::setLevelSource([level] { return level; });
    }
    // A copy's destructor would clear the source while the first object still lives.
    SecurityLevelScope(const SecurityLevelScope&) = delete;
    SecurityLevelScope& operator=(const SecurityLevelScope&) = delete;
    // Clears the source and does not restore an earlier one. Scopes therefore must not be nested:
    // the end of the inner one would also end the outer one's level.
    ~SecurityLevelScope() { TLX60::ServiceAccess::setLevelSource(nullptr); }
};

// A run of an action on a thread of the test, for tests that act while it runs; joined on
// destruction.
class BackgroundRun {
public:
    // The thread may start running before the constructor returns, and it reads m_action through
    // this. The context is copied into the thread's function, so the caller's string may go away.
    BackgroundRun(std::shared_ptr<ORVANTA_CMN::IAction> action, std::wstring context)
        : m_action(std::move(action)), m_thread([this, context] { m_action->run(nullptr, context); }) {}
    // The thread holds a pointer to this object, so it must stay where it was made.
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;
    // Destroying a thread that is still joinable would end the program. The join waits for the
    // run, so a test that holds the action back has to release it before this scope ends.
    ~BackgroundRun() { join(); }
    // May be called early to check results after the run; the destructor's later call then finds
    // nothing to join.
    void join() {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    // Has to stay declared before the thread: members are built in this order, and the thread uses
    // the action at once.
    std::shared_ptr<ORVANTA_CMN::IAction> m_action;
    std::thread m_thread;
};

// The run's error message; empty when none.
inline std::wstring errorMessage(const ORVANTA_CMN::IAction& action) {
    const auto error = action.error();
    return error ? error->message : std::wstring();
}

// The developer's text of the error, empty when there is none, so a test can append it to a failed
// status check without testing for an error first.
inline std::string errorLog(const ORVANTA_CMN::IAction& action) {
    const auto error = action.error();
    return error ? error->developerMessage : std::string();
}

} // namespace serviceactiontest
