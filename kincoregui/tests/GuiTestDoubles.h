/*
 * Gives tests in-memory objects that answer the framework's interfaces from plain fields, so a
 * test sets a field and then looks at what the GUI code does with it. Parameters are shared
 * between the test and the action that lists them, so a write made through the action's interface
 * can be read from the test's own pointer. The GUI-side adapter refers to a kinematic instrument
 * that the caller owns and must keep alive, but answers from its own fields and constants. The
 * security manager is installed for as long as it lives and passes level changes on to its
 * registered clients. Calls that would start work on an instrument do nothing or just count, and
 * many lookups return null.
 */
#pragma once

// Stand-ins for the instrument side of the GUI library's tests: text-valued parameters, a
// configurable action over them, a kinematic instrument with optional abilities and its GUI-side
// adapter, and a security manager whose level the test sets.

#include "framework/ActionDescription.h"
#include "framework/ErrorInfo.h"
#include "framework/IAction.h"
#include "framework/IClientSideSecurityManager.h"
#include "framework/IConfigurable.h"
#include "framework/IControlSource.h"
#include "framework/IDefaultInfoProvider.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "framework/ISecurityClient.h"
#include "framework/InstrumentSignature.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IMultiTempCheckAction.h"
#include "kincore/KVDropCriteria.h"
#include "kincoregui/config/GuiSecurity.h"
#include "kincoregui/instrument/IInterimViscometerInstrument.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace guitest {

// A parameter that keeps its value as text; a refused text (not among the list of a list
// parameter) leaves it unchanged, as the framework's items do for texts that name no value.
class FakeParameter : public ORVANTA_CMN::IConfigParameter {
public:
    // The description's texts are built from the key and classification, so a test can predict
    // them: the key "Tube SN" gets the label "Label Tube SN" and the help "Help of Tube SN".
    FakeParameter(std::wstring classification, std::wstring key, std::wstring value,
                  ORVANTA_CMN::UserAccessLevel access = ORVANTA_CMN::UserAccessLevel0,
                  ORVANTA_CMN::ConfigParameterUIType ui = ORVANTA_CMN::UITypeText,
                  std::vector<std::wstring> acceptable = {}, std::uint32_t id = 0)
        : m_description(classification, L"Help of " + key, L"Group " + classification, key, L"Label " + key),
          m_value(std::move(value)), m_access(access), m_ui(ui), m_acceptable(std::move(acceptable)), m_id(id) {}

    const std::vector<std::wstring>& acceptableValues() const override { return m_acceptable; }
    // Friends are held weakly, so linking two parameters to each other does not keep them alive.
    // The same friend added twice is listed twice.
    void addFriend(std::weak_ptr<ORVANTA_CMN::IConfigParameter> p) override { m_friends.push_back(std::move(p)); }
    const ORVANTA_CMN::ItemDescription& itemDescription() const override { return m_description; }
    const std::wstring& format() const override { return m_format; }
    // Replaces what the caller's list held. Links whose parameter is gone stay in it as expired
    // pointers.
    void friends(std::vector<std::weak_ptr<ORVANTA_CMN::IConfigParameter>>& links) const override { links = m_friends; }
    ORVANTA_CMN::UserAccessLevel userAccessLevel() const override { return m_access; }
    ORVANTA_CMN::ConfigParameterUIType uiType() const override { return m_ui; }
    std::uint32_t id() const override { return m_id; }
    void clearFriends() override { m_friends.clear(); }
    void setFormat(const std::wstring& format) override { m_format = format; }
    void setUserAccessLevel(ORVANTA_CMN::UserAccessLevel level) override { m_access = level; }
    void setValue(const std::wstring& text, bool) override {
        ++writes;
        m_value = text;
    }
    // The format passed in and the one stored by setFormat have no effect on the text.
    std::wstring toString(const std::wstring&) const override { return m_value; }

    // Changes only the list. The current value stays, even when the new list does not contain it.
    void setAcceptable(std::vector<std::wstring> values) { m_acceptable = std::move(values); }
    const std::wstring& value() const { return m_value; }
    // Counts each call of setValue, including one that writes the text already held, so a test can
    // tell a needless write from none.
    int writes = 0;

private:
    ORVANTA_CMN::ItemDescription m_description;
    std::wstring m_value;
    std::wstring m_format;
    ORVANTA_CMN::UserAccessLevel m_access;
    ORVANTA_CMN::ConfigParameterUIType m_ui;
    std::vector<std::wstring> m_acceptable;
    std::uint32_t m_id;
    std::vector<std::weak_ptr<ORVANTA_CMN::IConfigParameter>> m_friends;
};

using ParameterList = std::vector<std::shared_ptr<FakeParameter>>;

// A configurable action over a list of parameters, in list order. run counts its runs.
class FakeConfigAction : public ORVANTA_CMN::IAction, public ORVANTA_CMN::IConfigurable {
public:
    // Takes over the list but shares the parameters, so a test that keeps its own pointers sees
    // the values written through the action.
    explicit FakeConfigAction(ParameterList parameters = {}) : parameters(std::move(parameters)) {}

    void abort() override {}
    const ORVANTA_CMN::ActionDescription& description() const override { return m_description; }
    bool disabled() const override { return false; }
    std::shared_ptr<ORVANTA_CMN::ErrorInfo> error() const override { return {}; }
    std::wstring getContext() const override { return m_context; }
    std::wstring getID() const override { return {}; }
    bool mustConfigure() const override { return false; }
    void refresh() override { ++refreshes; }
    bool rerunAfterSignalPause() const override { return false; }
    // The run is over when the call returns, and the watcher is told nothing. The context is
    // stored before the count goes up, so a test that waits for the count on another thread then
    // reads the context of that run. The context set by setContext is left as it was.
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher>, const std::wstring& context) override {
        lastRunContext = context;
        ++runs;
    }
    void setContext(const std::wstring& context) override { m_context = context; }
    void setID(const std::wstring&) override {}
    bool signalPause() override { return false; }
    ORVANTA_CMN::ActionStatus status() const override { return ORVANTA_CMN::ActionStatus{}; }

    // Appends each non-empty classification once, in the order of first use: parameters classed A,
    // B, none, A give A, B. Entries already in the caller's list stay and are not repeated.
    void classifications(std::vector<std::wstring>& out) const override {
        for (const auto& p : parameters) {
            const std::wstring& c = p->itemDescription().classification;
            if (!c.empty() && std::find(out.begin(), out.end(), c) == out.end())
                out.push_back(c);
        }
    }
    // An empty classification selects the parameters of all of them. A parameter is listed when
    // its access level is at or below the given one, so a level 2 parameter is left out for a
    // level 1 user. Matches are appended in list order, and the index is ignored.
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t) const override {
        for (const auto& p : parameters)
            if ((classification.empty() || p->itemDescription().classification == classification) &&
                p->userAccessLevel() <= level)
                out.push_back(p->itemDescription());
    }
    // The first parameter with exactly this key wins, so a second one with the same key is never
    // reached. An unknown key gives null.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t) const override {
        for (const auto& p : parameters)
            if (p->itemDescription().key == key)
                return p;
        return {};
    }
    // The cast needs no check, as the list can hold nothing but FakeParameter. Null for an unknown
    // key stays null.
    std::shared_ptr<FakeParameter> parameter(const std::wstring& key) const {
        return std::static_pointer_cast<FakeParameter>(getConfigParameter(key, 0));
    }

    ParameterList parameters;
    // The counters are atomic so that a test can poll them while another thread runs or refreshes
    // the action.
    std::atomic<int> runs{0};
    std::atomic<int> refreshes{0};
    std::wstring lastRunContext;

private:
    ORVANTA_CMN::ActionDescription m_description;
    std::wstring m_context;
};

// A check-standard action: its known values live in a classification of their own.
class FakeCheckAction : public FakeConfigAction, public KV_COMMON::IMultiTempCheckAction {
public:
    using FakeConfigAction::FakeConfigAction;
    // Only names the classification. A test must create its known-value parameters with this same
    // text for them to be found under it.
    std::wstring knownValueClassification() override { return L"Known Values"; }
    std::wstring knownValueDesignator() override { return L"Known KV"; }
    void selectKnownValue(const std::wstring&) override {}
};

// A security manager whose level the test sets; installed for the GUI library while it lives.
class FakeSecurity : public ORVANTA_CMN::IClientSideSecurityManager {
public:
    // Installs the manager through m_scope as the last step of construction, when the lock and the
    // client list exist.
    explicit FakeSecurity(int level = 10) : level(level), m_scope(this) {}
    // Clients are called from a copy, outside the lock, because a client may add or remove itself
    // in newCurrentUser and the mutex is not recursive. A client removed by another thread after
    // the copy was made may still get this one call, so it must outlive it.
    void notifySecurityClients() override {
        std::vector<ORVANTA_CMN::ISecurityClient*> clients;
        {
            std::lock_guard lock(m_mutex);
            clients = m_clients;
        }
        for (auto* c : clients)
            c->newCurrentUser();
    }
    std::wstring currentUserName() override { return L"Tester"; }
    ORVANTA_CMN::SecurityLevel currentSecurityLevel() override {
        return static_cast<ORVANTA_CMN::SecurityLevel>(level.load());
    }
    // A client that registers twice is kept once, so it gets one call per change and a single
    // removal is enough.
    void addSecurityClient(ORVANTA_CMN::ISecurityClient* client) override {
        std::lock_guard lock(m_mutex);
        if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
            m_clients.push_back(client);
    }
    // Removing a client that is not registered does nothing.
    void removeSecurityClient(ORVANTA_CMN::ISecurityClient* client) override {
        std::lock_guard lock(m_mutex);
        std::erase(m_clients, client);
    }
    // Lets a test check that a window took its registration back when it closed.
    std::size_t clientCount() {
        std::lock_guard lock(m_mutex);
        return m_clients.size();
    }
    // The level is stored first, so clients that ask for it during the notification get the new
    // one. Assigning the level field directly changes it without telling them.
    void changeLevel(int newLevel) {
        level = newLevel;
        notifySecurityClients();
    }

    std::atomic<int> level;

private:
    std::mutex m_mutex;
    std::vector<ORVANTA_CMN::ISecurityClient*> m_clients;
    // Must stay the last member: members are destroyed in reverse order, so the manager is
    // uninstalled before its client list and mutex go.
    KV_COMMONGUI::ScopedSecurityManager m_scope;
};

// A kinematic instrument without optional abilities.
class FakeKinematic : public virtual KV_COMMON::IKinematicInstrument {
public:
    // Can be changed by a test at any time, as numBaths reads it on each call. The other counts
    // are fixed.
    std::uint8_t baths = 2;
    ORVANTA_CMN::InstrumentSignature signature;

    // There is no status object, so code under test gets null here, as it does for the method copy
    // and the error logger.
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override { return {}; }
    // Refers to a member, so the description is valid only as long as the instrument.
    const ORVANTA_CMN::ActionDescription& defaultMethod(std::uint8_t) const override { return m_method; }
    void dropCriteria(KV_COMMON::KVDropCriteria&, std::uint8_t) const override {}
    std::shared_ptr<KV_COMMON::ITestMethod> getTestMethodCopy(const ORVANTA_CMN::ActionDescription&,
                                                              std::uint8_t) const override {
        return {};
    }
    std::uint8_t numBaths() const override { return baths; }
    std::uint8_t numTubeSensors(std::uint8_t) const override { return 2; }
    std::uint8_t numTubesInBath(std::uint8_t) const override { return 1; }
    KV_COMMON::TubeSensorType sensorType(std::uint8_t) const override { return KV_COMMON::TubeSensorType{}; }
    bool temperatureCalibrated(std::uint8_t) const override { return true; }
    double temperatureOffset(std::uint8_t) const override { return 0; }
    double temperatureTolerance(std::uint8_t) const override { return 0.02; }
    ORVANTA_CMN::TemperatureUnits temperatureUnits(std::uint8_t) const override {
        return ORVANTA_CMN::TemperatureCelsius;
    }
    std::uint8_t traySize(std::uint8_t) const override { return 14; }
    std::wstring tubeID(std::uint8_t) const override { return {}; }

    void abort(std::uint8_t, std::shared_ptr<ORVANTA_CMN::ICommandClient>) override {}
    std::shared_ptr<ORVANTA_CMN::IErrorLogger> addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {
        return {};
    }
    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    bool busy(std::uint8_t) const override { return false; }
    void cleanUp() override {}
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override { return signature; }
    std::wstring instrumentType() const override { return L"FAKE"; }
    bool isSimulated() const override { return true; }
    void removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>) override {}
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    // The command is dropped, so nothing that waits for its completion is told of it.
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>) override {}
    // The flag is not kept: busy stays false after it is set.
    void setBusyFlag(bool, std::uint8_t) override {}
    std::int64_t statusQueryInterval() const override { return 500; }
    std::wstring userID() const override { return L"FAKE-1"; }
    void classifications(std::vector<std::wstring>&) const override {}
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>&, const std::wstring&,
                          ORVANTA_CMN::UserAccessLevel, std::uint8_t) const override {}
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring&, std::uint8_t) const override {
        return {};
    }
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>&, const std::wstring&,
                              std::uint8_t, ORVANTA_CMN::UserAccessLevel) const override {}

private:
    ORVANTA_CMN::ActionDescription m_method;
};

// A kinematic instrument with the optional abilities the method editor looks for.
class FakeCapableKinematic : public FakeKinematic,
                             public ORVANTA_CMN::IMultiTemperatureInfoProvider,
                             public ORVANTA_CMN::IDefaultInfoProvider,
                             public ORVANTA_CMN::IControlSource {
public:
    std::list<double> temperatures{25.0, 40.0, 100.0};
    ORVANTA_CMN::TemperatureUnits units = ORVANTA_CMN::TemperatureCelsius;
    std::atomic<bool> remote{true};
    std::map<std::wstring, std::wstring> defaults;
    std::wstring lastDefaultsPath;

    // Replaces the caller's list with the same temperatures for every bath, and returns their
    // unit.
    ORVANTA_CMN::TemperatureUnits getAvailableTemperatures(std::list<double>& out, std::uint8_t) const override {
        out = temperatures;
        return units;
    }
    std::wstring multiTempClassification() const override { return L"Test Temps"; }
    std::wstring multiTempDesignator() const override { return L"Test Temp"; }
    // With no defaults set it returns false and leaves the result untouched. Otherwise it merges:
    // keys already in the result are overwritten and its other entries stay. The path does not
    // affect the answer but is recorded in both cases, through a const_cast because the
    // interface's method is const. The instrument must therefore not itself be declared const.
    bool getDefaultValues(const std::wstring& path, std::map<std::wstring, std::wstring>& result,
                          unsigned) const override {
        const_cast<FakeCapableKinematic*>(this)->lastDefaultsPath = path;
        if (defaults.empty())
            return false;
        for (const auto& [k, v] : defaults)
            result[k] = v;
        return true;
    }
    // Holds for any path, even when no defaults are set, so being defaultable does not mean that
    // getDefaultValues finds something.
    bool isDefaultable(const std::wstring&) const override { return true; }
    bool isRemote() const override { return remote; }
};

// The GUI-side adapter over a kinematic instrument.
class FakeInterimInstrument : public KV_COMMONGUI::IInterimViscometerInstrument {
public:
    // Keeps a reference and no copy, so the kinematic instrument must be declared before the
    // adapter and outlive it. Several adapters can share one.
    explicit FakeInterimInstrument(KV_COMMON::IKinematicInstrument& kinematic) : m_kinematic(kinematic) {}

    std::vector<std::wstring> trayNames; // by own tray; none by default

    std::wstring displayName = L"Fake 1";
    std::wstring name;
    std::wstring settingsName;
    // Read on each call of getTrayCount. It is independent of trayNames, so a tray can exist
    // without a name.
    int trays = 2;
    // Serial number parameters by the index that getConfigParameter is asked with. Indexes left
    // out have none.
    std::map<std::uint8_t, std::shared_ptr<FakeParameter>> tubeSerials;
    int running = -1; // the own tray whose run goes on, until it is aborted; -1 none

    KV_COMMON::IKinematicInstrument& kinematicInstrument() override { return m_kinematic; }
    std::uint8_t tubeCount() override { return 2; }
    std::uint8_t sensorCount(std::uint8_t) override { return 2; }
    bool tubeHasTray(std::uint8_t) override { return true; }
    std::uint8_t traySize(std::uint8_t) override { return 14; }

    // Only the running tray can be aborted. With running at 1, aborting tray 0 changes nothing,
    // while aborting tray 1 sets it to -1, after which trayAvailableToAbort(1) is false.
    void abortTray(int tray) override {
        if (tray == running)
            running = -1;
    }
    void executeTray(int, TrayWatcher*) override {}
    // No action is created by name or by any of the index methods below, so callers get null.
    Action* createActionByName(std::wstring) override { return nullptr; }
    Action* createAction(int) override { return nullptr; }
    Action* createConfigAction(int) override { return nullptr; }
    Action* createSampleAction(int) override { return nullptr; }
    Action* createServiceAction(int) override { return nullptr; }
    std::wstring saveTray() override { return {}; }
    void* getTrayRecord(int) override { return nullptr; }
    int getTrayCount() override { return trays; }
    // The cast turns a negative tray into a huge number, so it fails the range check like one past
    // the end and gives an empty name.
    std::wstring getTrayName(int tray) override {
        return std::size_t(tray) < trayNames.size() ? trayNames[std::size_t(tray)] : std::wstring();
    }
    std::wstring getType() override { return L"FAKE7"; }
    std::wstring getDisplayName() override { return displayName; }
    std::wstring getName() override { return name; }
    std::wstring getSettingsName() override { return settingsName; }
    void pauseTray(int, bool) override {}
    bool getTubeFlag(int) override { return false; }
    void resumeTray(int) override {}
    void loadTray(int, std::wstring) override {}
    void setName(std::wstring n) override { name = std::move(n); }
    void setSettingsName(std::wstring n) override { settingsName = std::move(n); }
    int connect() override { return 0; }
    bool trayAvailableToAbort(int tray) override { return tray == running; }
    bool trayAvailableToPause(int) override { return false; }
    bool trayAvailableToResume(int) override { return false; }
    bool trayAvailableToRun(int) override { return false; }
    void washTray(int, TrayWatcher*) override {}

    void classifications(std::vector<std::wstring>&) const override {}
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>&, const std::wstring&, ORVANTA_CMN::UserAccessLevel,
                          std::uint8_t) const override {}
    // Knows the single key "Tube SN". With a serial stored for index 1 only, index 1 gives that
    // parameter, while index 0 or another key gives null. The kinematic instrument is not asked.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t index) const override {
        auto it = tubeSerials.find(index);
        if (key == L"Tube SN" && it != tubeSerials.end())
            return it->second;
        return {};
    }
    // Leaves the caller's list as it was, even when tube serials are set.
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>&, const std::wstring&,
                              std::uint8_t, ORVANTA_CMN::UserAccessLevel) const override {}

private:
    KV_COMMON::IKinematicInstrument& m_kinematic;
};

} // namespace guitest
