/*
 * Lets tests drive a CommonKVTestAction without hardware. A test sets the switches of a
 * FakeInstrument, hands it with a TestScript to a FakeKVTestAction, and the action's overrides
 * then answer from the script instead of sending commands. On the way they record what was asked
 * of them, while errors reported to the instrument's logger and samples stored in the archive are
 * kept for inspection. Test and action may run on different threads, so the recorders guard their
 * records with a mutex of their own and hand out copies. Tests wait on conditions through waitFor
 * rather than sleeping, so an action's progress sets the pace of the test.
 */
#pragma once

// Test doubles shared by the test-action, tray and factory tests: a kinematic instrument with a
// settable status, an archive that keeps copies of the stored samples, watchers that record their
// calls, and a test action whose determinations follow a script.

#include "framework/ActionDescription.h"
#include "framework/ErrorInfo.h"
#include "framework/IActionThreadWatcher.h"
#include "framework/IActionWatcher.h"
#include "framework/IArchive.h"
#include "framework/IControlSource.h"
#include "framework/IErrorLogger.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "framework/ConfigParameterMap.h"
#include "framework/InstrumentSignature.h"
#include "kincore/CommonKVTestAction.h"
#include "kincore/IKVTestActionProxy.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/IMultiTempCheckAction.h"
#include "kincore/ISupportsBathCooling.h"
#include "kincore/KVSample.h"
#include "kincore/KVTestMethod.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvtest {

// Every wait of the tests ends by this deadline; a test that reaches it has failed.
constexpr std::chrono::seconds kDeadline{20};

// The tube the tests' actions and trays run on.
constexpr std::uint8_t kTube = 1;

// Waits on a condition with the deadline; true when the predicate came true.
template <class Predicate>
bool waitFor(std::mutex& mutex, std::condition_variable& changed, Predicate predicate) {
    // wait_for needs the mutex locked on entry, releases it while sleeping and holds it again
    // whenever it evaluates the predicate. The predicate can therefore read guarded fields
    // directly, but must not lock the same mutex itself.
    std::unique_lock lock(mutex);
    // The predicate is tested before the first sleep, so a condition that already holds returns at
    // once. After the deadline it is tested a last time, and that answer is the result.
    return changed.wait_for(lock, kDeadline, predicate);
}

// One status snapshot; the instrument replaces it, never changes it.
struct FakeStatus : KV_COMMON::IKinematicInstrumentStatus {
    // The getters ignore their bath and tube arguments, so one set of values answers for both
    // baths of the instrument.
    double current = 40.0;
    double target = 40.0;
    bool trayBusy = false;
    std::wstring trayText = L"Idle";
    std::uint16_t opCount = 0xFFFF;
    std::uint32_t opSeconds = 0xFFFFFFFF;
    KV_COMMON::KVTestResult last{};
    // lastCommandRcvd returns a reference, so the text has to live as long as the snapshot; a
    // temporary string would leave the caller with a dangling reference.
    std::wstring empty;

    double currentTemperature(std::uint8_t) const override { return current; }
    HVXCMN::HVXExceptionLevel errorLevel() const override { return HVXCMN::HVXLevel0; }
    // Instrument and tray share one flag: setting trayBusy makes both report busy.
    bool instrumentIsBusy() const override { return trayBusy; }
    std::wstring instrumentStatus() const override { return {}; }
    std::uint16_t instrumentStatusCode() const override { return 0; }
    const std::wstring& lastCommandRcvd() const override { return empty; }
    std::wstring lastError() const override { return {}; }
    std::uint16_t lastErrorCode() const override { return 0; }
    KV_COMMON::KVTestResult lastTestResult(std::uint8_t) const override { return last; }
    KV_COMMON::KVSensorStatus sensorCoveredStatus(std::uint8_t) const override { return {}; }
    double targetTemperature(std::uint8_t) const override { return target; }
    bool temperatureIsCalibrated(std::uint8_t) const override { return true; }
    bool trayIsBusy(std::uint8_t) const override { return trayBusy; }
    bool trayPositionInitialized(std::uint8_t) const override { return true; }
    bool traySampleIsLoaded(std::uint8_t) const override { return false; }
    std::uint8_t traySamplePosition(std::uint8_t) const override { return 0; }
    std::wstring trayStatus(std::uint8_t) const override { return trayText; }
    // Derived from trayBusy so that code and flag agree: 2 while busy, 0 otherwise. The text is
    // independent of it, so a test that wants another text with a busy tray sets trayText as well.
    std::uint16_t trayStatusCode(std::uint8_t) const override { return trayBusy ? 2 : 0; }
    std::uint16_t trayStatusOpCount(std::uint8_t) const override { return opCount; }
    std::uint32_t trayStatusOpTimeCount(std::uint8_t) const override { return opSeconds; }
    std::shared_ptr<KV_COMMON::ITubeSensorStatus> tubeSensorStatus(std::uint8_t, std::uint8_t) const override {
        return {};
    }
    KV_COMMON::KVSensorStatus sensorLearnedStatus(std::uint8_t) const override { return {}; }
    KV_COMMON::KVSensorStatus sensorOpenedStatus(std::uint8_t) const override { return {}; }
    KV_COMMON::KVSensorStatus sensorShortedStatus(std::uint8_t) const override { return {}; }
};

// Keeps logged errors in the order of arrival. It shares the ErrorInfo objects rather than copying
// them, so a test looks at the very objects that were reported.
class FakeErrorLogger : public ORVANTA_CMN::IErrorLogger {
public:
    void logError(std::shared_ptr<ORVANTA_CMN::ErrorInfo> error) override {
        std::lock_guard lock(m_mutex);
        m_errors.push_back(std::move(error));
    }
    // The list is copied under the lock, so a test can walk through it while an action goes on
    // logging.
    std::vector<std::shared_ptr<ORVANTA_CMN::ErrorInfo>> errors() const {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<ORVANTA_CMN::ErrorInfo>> m_errors;
};

// A kinematic viscometer of two baths with one tube each, controlled from the host, with coolers and
// several test temperatures; each ability can be switched off.
class FakeInstrument : public KV_COMMON::IKinematicInstrument,
                       public KV_COMMON::ISupportsBathCooling,
                       public ORVANTA_CMN::IMultiTemperatureInfoProvider,
                       public ORVANTA_CMN::IControlSource {
public:
    // A default status is in place from the start, so currentStatus gives a snapshot even when a
    // test sets none.
    FakeInstrument() {
        m_signature.identificationText = L"SN 4711";
        m_status = std::make_shared<FakeStatus>();
    }

    // ---- Set-up (before the actions run) ----
    bool remote = true;
    // These switches are plain fields read without the mutex. Changing one while an action thread
    // runs would be a data race; values that must change during a run belong in the status
    // snapshot.
    bool simulated = true;
    bool coolers = false;
    bool coolersEnabled = false;
    // The length of the list is the number of baths and an entry is the number of tubes in that
    // bath. With {1, 1} there are two baths, and a bath index of 2 has 0 tubes.
    std::vector<std::uint8_t> tubesPerBath{1, 1};
    std::vector<ORVANTA_CMN::ItemDescription> methodItems;
    std::vector<double> availableTemperatures{40.0, 100.0};
    // The instrument's own maximum of determinations; none keeps the default of the set.
    std::optional<unsigned char> maxDeterminations;

    // Swaps the pointer only. A reader that already holds the previous snapshot keeps it unchanged
    // until it lets go of it.
    void setStatus(std::shared_ptr<const FakeStatus> status) {
        std::lock_guard lock(m_mutex);
        m_status = std::move(status);
    }
    // A new snapshot made from the current one.
    void changeStatus(const std::function<void(FakeStatus&)>& change) {
        // Copying, changing and publishing happen under one lock, so two concurrent changes cannot
        // overwrite each other. The callback must not call methods of the instrument that take
        // this mutex, which is not recursive.
        std::lock_guard lock(m_mutex);
        // After setStatus with a null pointer there is nothing to copy, so the change starts from
        // the default status.
        auto next = std::make_shared<FakeStatus>(m_status ? *m_status : FakeStatus());
        change(*next);
        m_status = std::move(next);
    }
    std::shared_ptr<FakeErrorLogger> logger() const { return m_logger; }
    // Counts the distinct error clients registered at the moment, so a test can see whether an
    // action has signed off again.
    int registeredClients() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_clients.size());
    }
    std::wstring lastMethodClassification() const {
        std::lock_guard lock(m_mutex);
        return m_lastClassification;
    }

    // ---- IKinematicInstrument ----
    std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> currentStatus() const override {
        // Returning a shared pointer keeps the snapshot alive for the caller even if changeStatus
        // replaces it right afterwards; its values stay consistent with each other.
        std::lock_guard lock(m_mutex);
        return m_status;
    }
    const ORVANTA_CMN::ActionDescription& defaultMethod(std::uint8_t) const override { return m_defaultMethod; }
    void dropCriteria(KV_COMMON::KVDropCriteria& criteria, std::uint8_t) const override {
        // Without an own maximum the criteria are left exactly as the caller passed them.
        if (maxDeterminations)
            criteria.maxDeterminations(*maxDeterminations);
    }
    // Builds a new method on each call from the given description, with no parameter source behind
    // it.
    std::shared_ptr<KV_COMMON::ITestMethod> getTestMethodCopy(const ORVANTA_CMN::ActionDescription& method,
                                                              std::uint8_t) const override {
        return std::make_shared<KV_COMMON::KVTestMethod>(method, nullptr, true);
    }
    std::uint8_t numBaths() const override { return static_cast<std::uint8_t>(tubesPerBath.size()); }
    std::uint8_t numTubeSensors(std::uint8_t) const override { return 3; }
    std::uint8_t numTubesInBath(std::uint8_t bath) const override {
        // Baths are counted from 0; an index past the list gives 0 tubes instead of reading
        // outside it.
        return bath < tubesPerBath.size() ? tubesPerBath[bath] : 0;
    }
    KV_COMMON::TubeSensorType sensorType(std::uint8_t) const override { return KV_COMMON::TubeSensorOptical; }
    bool temperatureCalibrated(std::uint8_t) const override { return true; }
    double temperatureOffset(std::uint8_t) const override { return 0.0; }
    double temperatureTolerance(std::uint8_t) const override { return 0.02; }
    ORVANTA_CMN::TemperatureUnits temperatureUnits(std::uint8_t) const override {
        return ORVANTA_CMN::TemperatureCelsius;
    }
    std::uint8_t traySize(std::uint8_t) const override { return 14; }
    std::wstring tubeID(std::uint8_t bath) const override { return L"T" + std::to_wstring(bath); }

    // ---- IInstrument ----
    void classifications(std::vector<std::wstring>&) const override {}
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel, std::uint8_t) const override {
        std::lock_guard lock(m_mutex);
        // Remembered even when no items are added, so lastMethodClassification shows what was last
        // asked for. The member is mutable because this query is const.
        m_lastClassification = classification;
        // A prefix test: rfind starting at 0 can match only at the start. "Method Parameters" gets
        // the items appended, while "Test Temps" leaves the list as it was.
        if (classification.rfind(L"Method", 0) == 0)
            out.insert(out.end(), methodItems.begin(), methodItems.end());
    }
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring&,
                                                                      std::uint8_t) const override {
        return {};
    }
    void copyConfigParameters(std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>>&, const std::wstring&,
                              std::uint8_t, ORVANTA_CMN::UserAccessLevel) const override {}
    void abort(std::uint8_t, std::shared_ptr<ORVANTA_CMN::ICommandClient>) override {}
    // Clients all receive the same logger, so a test finds the errors of any action on this
    // instrument through logger().
    std::shared_ptr<ORVANTA_CMN::IErrorLogger>
    addErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) override {
        std::lock_guard lock(m_mutex);
        // A client that registers twice is held once, so the count stays right and one removal is
        // enough.
        if (std::find(m_clients.begin(), m_clients.end(), client) == m_clients.end())
            m_clients.push_back(std::move(client));
        return m_logger;
    }
    void addStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    bool busy(std::uint8_t) const override { return false; }
    void cleanUp() override {}
    ORVANTA_CMN::InstrumentSignature instrumentSignature() const override { return m_signature; }
    std::wstring instrumentType() const override { return L"TLX62"; }
    bool isSimulated() const override { return simulated; }
    void removeErrorClient(std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient> client) override {
        std::lock_guard lock(m_mutex);
        // Removing a client that was not registered leaves the list unchanged.
        m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), client), m_clients.end());
    }
    void removeStatusClient(std::shared_ptr<ORVANTA_CMN::IInstrumentStatusClient>) override {}
    void sendCommand(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand>) override {}
    void setBusyFlag(bool, std::uint8_t) override {}
    std::int64_t statusQueryInterval() const override { return 1; }
    std::wstring userID() const override { return L"Viscometer 1"; }

    // ---- Optional abilities ----
    bool bathCoolersEnabled(std::uint8_t) const override { return coolersEnabled; }
    bool hasCoolers(std::uint8_t) const override { return coolers; }
    ORVANTA_CMN::TemperatureUnits getAvailableTemperatures(std::list<double>& temperatures,
                                                           std::uint8_t) const override {
        // Replaces what the caller's list held before, rather than adding to it.
        temperatures.assign(availableTemperatures.begin(), availableTemperatures.end());
        return ORVANTA_CMN::TemperatureCelsius;
    }
    // This classification and the designator below must match the texts FakeKVTestAction uses for
    // its extra temperatures, where the designator plus a number forms the key, as in "Test Temp
    // 1".
    std::wstring multiTempClassification() const override { return L"Test Temps"; }
    std::wstring multiTempDesignator() const override { return L"Test Temp"; }
    bool isRemote() const override { return remote; }

private:
    // Guards the status, the client list and the last classification. The logger pointer and the
    // signature are fixed once construction ends and are read without it.
    mutable std::mutex m_mutex;
    std::shared_ptr<const FakeStatus> m_status;
    std::vector<std::shared_ptr<ORVANTA_CMN::IInstrumentErrorClient>> m_clients;
    mutable std::wstring m_lastClassification;
    std::shared_ptr<FakeErrorLogger> m_logger = std::make_shared<FakeErrorLogger>();
    ORVANTA_CMN::InstrumentSignature m_signature;
    // A member because defaultMethod hands out a reference to it.
    ORVANTA_CMN::ActionDescription m_defaultMethod;
};

// The sample archive: keeps a copy of every stored sample.
class FakeSampleArchive : public ORVANTA_CMN::IArchive {
public:
    void deleteData(const std::wstring&) override {}
    std::wstring getType() const override { return L"KVArchive"; }
    void retrieveData(ORVANTA_CMN::ArchiveDataList&, const ORVANTA_CMN::ArchiveFilterBase&) const override {}
    void storeData(const ORVANTA_CMN::ArchiveDataBase& data) override {
        // The cast to a reference throws std::bad_cast for data that is no KVSample, before
        // anything is stored.
        const auto& sample = dynamic_cast<const KV_COMMON::KVSample&>(data);
        {
            // The inner block releases the mutex before the notification, so a woken test does not
            // run straight into a lock that is still held.
            std::lock_guard lock(m_mutex);
            m_samples.push_back(sample);
        }
        m_changed.notify_all();
    }
    std::vector<KV_COMMON::KVSample> samples() const {
        std::lock_guard lock(m_mutex);
        return m_samples;
    }
    // Compares with at least, so samples stored before the call count too and extra ones do no
    // harm. A false result means the deadline passed with too few samples.
    bool waitForCount(std::size_t count) {
        return waitFor(m_mutex, m_changed, [&] { return m_samples.size() >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<KV_COMMON::KVSample> m_samples;
};

// Begin and finish go into one list so that a test can check their order: an action with context
// "A" leaves "begin A" and then "finish A". Status messages are not recorded.
class RecordingActionWatcher : public ORVANTA_CMN::IActionWatcher {
public:
    void onActionBegin(const std::wstring& context) override { add(L"begin " + context); }
    void onActionFinish(const std::wstring& context) override { add(L"finish " + context); }
    void onActionStatus(const std::wstring&, const std::wstring&) override {}
    std::vector<std::wstring> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    void add(std::wstring call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_mutex;
    std::vector<std::wstring> m_calls;
};

// Counts pauses and finishes over the whole life of the watcher. To wait for a second pause a test
// asks for 2, since the first one still counts.
class RecordingThreadWatcher : public ORVANTA_CMN::IActionThreadWatcher {
public:
    void onPauseThread(std::uint8_t) override { bump(m_pauses); }
    void onPreAction(std::uint8_t) override {}
    void onPostAction(std::uint8_t) override {}
    void onResumeThread(std::uint8_t) override {}
    void onThreadBegin() override {}
    void onThreadFinish() override { bump(m_finishes); }

    bool waitForPauses(int count) { return waitFor(m_mutex, m_changed, [&] { return m_pauses >= count; }); }
    bool waitForFinishes(int count) { return waitFor(m_mutex, m_changed, [&] { return m_finishes >= count; }); }

private:
    // Takes either counter by reference. It changes under the mutex, so a waiter cannot test the
    // old value and then fall asleep after the notification has already gone out.
    void bump(int& counter) {
        {
            std::lock_guard lock(m_mutex);
            ++counter;
        }
        m_changed.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_pauses = 0;
    int m_finishes = 0;
};

// How the determinations of a fake test go.
struct TestScript {
    // Efflux times in seconds, by determination index (the last one repeats).
    std::vector<double> effluxTimes{100.00, 100.10};
    // The determination that fails with an error of failLevel; -1 for none.
    int failAt = -1;
    HVXCMN::HVXExceptionLevel failLevel = HVXCMN::HVXLevel1;
    // The answer of PrepareTest; the flag below is the answer of UpdateBathTemperature.
    bool prepareOk = true;
    bool bathUpdateOk = true;
    // Determinations wait for openGate (or an abort).
    bool gated = false;
    // TrayBusy answers true this many times before it answers false.
    unsigned trayBusyPolls = 0;
};

// A sample test whose instrument work follows a script and whose results go to a sample archive.
class FakeKVTestAction : public KV_COMMON::CommonKVTestAction {
public:
    // Static because the constructor needs it before the object exists, and because
    // FakeActionProxy announces the same description for the actions it creates.
    static ORVANTA_CMN::ActionDescription fakeDescription() {
        ORVANTA_CMN::ActionDescription description;
        description.name = L"Fake Measure";
        description.displayName = L"Fake measure";
        description.actionType = ORVANTA_CMN::ActionDescription::kTestType;
        return description;
    }

    FakeKVTestAction(FakeInstrument& instrument, std::uint8_t tubeIndex,
                     std::shared_ptr<ORVANTA_CMN::IArchive> archive, TestScript script,
                     const std::wstring& parameters = std::wstring())
        : CommonKVTestAction(fakeDescription(), instrument, tubeIndex, std::make_shared<KV_COMMON::KVSample>()),
          m_archive(std::move(archive)), m_script(std::move(script)) {
        // A period of one millisecond keeps scripted busy polls from slowing down the tests.
        SetTrayPollPeriod(std::chrono::milliseconds(1));
        // Only an action that has a multi-temperature provider gets the extra parameters, Test
        // Temp 1 to Test Temp 4, numbered 21 to 24.
        if (GetMultiTempInfoProvider()) {
            for (unsigned n = 1; n <= 4; ++n) {
                const std::wstring key = L"Test Temp " + std::to_wstring(n);
                ORVANTA_CMN::ConfigParameterMap map;
                // The initial value is the largest double, which lies outside the range of 0 to
                // 150 given here, so an untouched parameter can be told from one that was set.
                ORVANTA_CMN::AddDouble(map, std::numeric_limits<double>::max(), 20 + n, key, L"", key,
                                       L"Test Temps", L"Test Temperatures", L"%.17e",
                                       ORVANTA_CMN::UserAccessLevel2, {L"0", L"150"}, ORVANTA_CMN::UITypeRange);
                AddParameterToDataMap(key, map.at(key));
            }
        }
        // Comes after the loop so that the extra temperatures are already in the data map when the
        // parameter text is applied.
        InitializeParameters(parameters);
    }

    // ---- Observations ----
    std::vector<TemperatureInfo> bathUpdates() const {
        std::lock_guard lock(m_mutex);
        return m_bathUpdates;
    }
    // Counts determinations that were started, including those that then fail or are aborted.
    unsigned determinations() const {
        std::lock_guard lock(m_mutex);
        return m_determinations;
    }
    unsigned washes() const {
        std::lock_guard lock(m_mutex);
        return m_washes;
    }
    std::vector<bool> testEnds() const {
        std::lock_guard lock(m_mutex);
        return m_testEnds;
    }
    // The count rises before the gate, so true means that this many determinations have begun, not
    // that they have ended. With a gated script a test can thus catch an action in the middle of a
    // determination.
    bool waitForDetermination(unsigned count) {
        return waitFor(m_mutex, m_changed, [&] { return m_determinations >= count; });
    }
    // Waits until TrayBusy has answered true count times.
    bool waitForBusyPolls(unsigned count) {
        return waitFor(m_mutex, m_changed, [&] { return m_busyPolls >= count; });
    }
    // Opens the gate for the waiting determination and for later ones, since the flag stays
    // cleared until setScript brings a new script.
    void openGate() {
        {
            std::lock_guard lock(m_mutex);
            m_script.gated = false;
        }
        m_changed.notify_all();
    }
    // Replaces the script but wakes nobody: a determination held at the gate takes notice at its
    // next wake-up. Recorded counts carry on, while the remaining busy polls start from the new
    // script.
    void setScript(TestScript script) {
        std::lock_guard lock(m_mutex);
        m_script = std::move(script);
    }

    // Exposed for the tests.
    using CommonKVTestAction::CheckTempTolerance;
    using CommonKVTestAction::CurrentOperationStatus;
    using CommonKVTestAction::DetermineCoolerState;
    using CommonKVTestAction::Disable;
    using CommonKVTestAction::Enable;
    using CommonKVTestAction::GetDropCriteria;
    using CommonKVTestAction::ReportError;
    using CommonKVTestAction::SimulatedDropTime;
    using CommonKVTestAction::SimulatedPullTime;
    using CommonKVTestAction::WaitForOperationFinish;

    void abort() override {
        // The base goes first, so that the abort is already in force when the gate tests
        // CheckForAbort again.
        CommonKVTestAction::abort();
        // Locking before the notification matters although no guarded field changes here. A
        // determination that has just tested its predicate still holds the mutex until it sleeps,
        // so the wake-up cannot slip in between and get lost.
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }
    bool mustConfigure() const override { return false; }

protected:
    void CheckCommandResponseValidity(const std::wstring&, bool) override {}
    std::shared_ptr<KV_COMMON::IKinematicSample> CurrentTestSample() override { return GetTestSampleResultPtr(); }
    double GetKnownValue() override { return 0.0; }
    // Simple constants make expected results easy to work out: bulb 1 gives c = 0.01, and times
    // the default 100.00 s that is 1.00.
    void GetTubeConstants(std::uint8_t bulb, double& c, double& e) override {
        c = 0.01 * bulb;
        e = 0.0;
    }
    // Ends in one of three ways: aborted or failed, both with the action status set and false
    // returned, or done, with an efflux time cached and true returned.
    bool PerformDetermination(unsigned index, std::shared_ptr<ORVANTA_CMN::IActionWatcher>,
                              const std::wstring&) override {
        // Works on a copy, so that reporting errors and caching results happen without holding
        // m_mutex.
        TestScript script;
        {
            std::unique_lock lock(m_mutex);
            ++m_determinations;
            m_changed.notify_all();
            // Waiting releases the mutex, which lets openGate and abort get in. If neither comes,
            // the deadline ends the wait and the determination goes on as if the gate were open.
            m_changed.wait_for(lock, kDeadline, [this] { return !m_script.gated || CheckForAbort(); });
            // Copied after the wait, so a script set while the gate was closed applies to this
            // determination.
            script = m_script;
        }
        // Tested before the scripted failure, so an aborted determination reports no error even
        // when it is the one that was to fail.
        if (CheckForAbort()) {
            // As a command of the action would end.
            SetActionStatus(ORVANTA_CMN::ActionAborted);
            return false;
        }
        // Compared as int because failAt is signed. A value of 0 hits the determination that would
        // use the first efflux time, and -1 matches no real index.
        if (script.failAt == static_cast<int>(index)) {
            ReportError(L"Tube sensor failure", "determination failed", script.failLevel, false);
            SetActionStatus(ORVANTA_CMN::ActionEndedWithError);
            return false;
        }
        // Nothing is measured, but the averager goes through a start and a stop before the result
        // is cached, as it would around a timed run.
        TemperatureAverager()->start(1);
        TemperatureAverager()->stop();
        // Clamps to the last entry. With the default two times, index 0 gives 100.00, index 1
        // gives 100.10, and index 5 gives min(5, 1) = 1, again 100.10.
        const std::size_t at = std::min<std::size_t>(index, script.effluxTimes.size() - 1);
        CacheKVResult({script.effluxTimes[at], 1});
        return true;
    }
    bool PrepareTest(std::shared_ptr<ORVANTA_CMN::IActionWatcher>, const std::wstring&) override {
        std::lock_guard lock(m_mutex);
        return m_script.prepareOk;
    }
    // Passes the base's decision back unchanged and notes it, so testEnds tells for each call
    // whether the test was to proceed.
    bool ProcessTestEnd(bool proceed, std::shared_ptr<ORVANTA_CMN::IActionWatcher>, const std::wstring&) override {
        std::lock_guard lock(m_mutex);
        m_testEnds.push_back(proceed);
        return proceed;
    }
    void StoreResult(std::shared_ptr<ORVANTA_CMN::IActionWatcher>, const std::wstring&) override {
        // An action without an archive runs as usual and drops its result. The constructor
        // supplies a KVSample as the result, which is what the cast relies on.
        if (m_archive)
            m_archive->storeData(dynamic_cast<const KV_COMMON::KVSample&>(*GetTestSampleResultCPtr()));
    }
    bool TrayBusy() override {
        {
            std::lock_guard lock(m_mutex);
            // Each true answer uses up one poll of the script: with 2 the answers are true, true,
            // then false from there on. The false path changes nothing and so notifies nobody.
            if (m_script.trayBusyPolls == 0)
                return false;
            --m_script.trayBusyPolls;
            ++m_busyPolls;
        }
        m_changed.notify_all();
        return true;
    }
    bool UpdateBathTemperature(const TemperatureInfo& info, std::shared_ptr<ORVANTA_CMN::IActionWatcher>,
                               const std::wstring&) override {
        std::lock_guard lock(m_mutex);
        // Recorded before the scripted answer, so refused updates show up in bathUpdates as well.
        m_bathUpdates.push_back(info);
        return m_script.bathUpdateOk;
    }
    bool WashTubeAfterTest(std::shared_ptr<ORVANTA_CMN::IActionWatcher>, const std::wstring&) override {
        std::lock_guard lock(m_mutex);
        ++m_washes;
        return true;
    }

private:
    std::shared_ptr<ORVANTA_CMN::IArchive> m_archive;
    // Guards the script and the records below. The archive pointer is set in the constructor only
    // and is read without it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    TestScript m_script;
    std::vector<TemperatureInfo> m_bathUpdates;
    unsigned m_determinations = 0;
    unsigned m_washes = 0;
    unsigned m_busyPolls = 0;
    std::vector<bool> m_testEnds;
};

// A check-standard test: selects the known value of each extra test temperature.
class FakeCheckAction : public FakeKVTestAction, public KV_COMMON::IMultiTempCheckAction {
public:
    using FakeKVTestAction::FakeKVTestAction;

    std::wstring knownValueClassification() override { return L"Known Values"; }
    std::wstring knownValueDesignator() override { return L"Known KV"; }
    // Only records the key; GetKnownValue goes on returning 0. Keys stay in call order and repeats
    // are kept, so a test can check the exact sequence.
    void selectKnownValue(const std::wstring& key) override {
        std::lock_guard lock(m_keysMutex);
        m_keys.push_back(key);
    }
    std::vector<std::wstring> selectedKeys() const {
        std::lock_guard lock(m_keysMutex);
        return m_keys;
    }

private:
    // A separate mutex, because the one in FakeKVTestAction is private to it.
    mutable std::mutex m_keysMutex;
    std::vector<std::wstring> m_keys;
};

// The proxy a registering library would give the factory for the fake test action.
class FakeActionProxy : public KV_COMMON::IKVTestActionProxy {
public:
    explicit FakeActionProxy(std::shared_ptr<ORVANTA_CMN::IArchive> archive) : m_archive(std::move(archive)) {}

    ORVANTA_CMN::ActionDescription actionDescription() const override { return FakeKVTestAction::fakeDescription(); }
    // Ignores the test method and creates the action with a default script, that is two efflux
    // times, no gate and no failure.
    std::shared_ptr<ORVANTA_CMN::IAction> create(KV_COMMON::IKinematicInstrument& instrument,
                                                 std::shared_ptr<KV_COMMON::ITestMethod>,
                                                 std::shared_ptr<ORVANTA_CMN::IArchive> archive,
                                                 std::uint8_t tubeIndex, const std::wstring& parameters) const override {
        // Another kind of instrument makes the cast throw std::bad_cast. The caller's archive has
        // priority; the proxy's own one serves only when the caller passes none.
        return std::make_shared<FakeKVTestAction>(dynamic_cast<FakeInstrument&>(instrument), tubeIndex,
                                                  archive ? archive : m_archive, TestScript(), parameters);
    }

private:
    std::shared_ptr<ORVANTA_CMN::IArchive> m_archive;
};

} // namespace kvtest
