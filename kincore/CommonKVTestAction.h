#pragma once

#include "framework/ActionDescription.h"
#include "framework/CommonCommandAction.h"
#include "framework/ConfigParameterMap.h"
#include "framework/HostClock.h"
#include "framework/IConfigurable.h"
#include "framework/IMultiTemperatureInfoProvider.h"
#include "kincore/IKinematicSampleAccess.h"
#include "kincore/KVDropCriteria.h"
#include "kincore/KVTestResult.h"
#include "kincore/SimulatedKVTestTimes.h"
#include "kincore/TemperatureAverager.h"
#include "platform/system/Export.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IControlSource;
}

namespace KV_COMMON {

class IKinematicInstrument;
class IKinematicSample;

// Base of every sample test on a kinematic viscometer: one object tests the sample at one tray
// position on one tube and fills that sample's result record. It owns the order of a test: wait for
// the tray, prepare, bring the bath to each test temperature in turn, run determinations until the
// drop criteria find a matched set or the maximum is reached, fill and store the record, return the
// bath to its resting state and wash the tube. Talking to a particular model is left to the pure
// virtual operations.
//
// Threads: run on the tray's action thread; abort, the queries, the configuration operations (user
// interface) and instrument errors (the link's thread) on others. The action lock of the base guards
// the identifier, the disabled flag and every write to the record made here; the result cache and
// the matched indices belong to the action thread; the parameters are not locked (the user interface
// edits them while the action is idle). The instrument must outlive the action.
class ORVANTA_EXPORT CommonKVTestAction : public ORVANTA_CMN::CommonCommandAction,
                                          public virtual ORVANTA_CMN::IConfigurable,
                                          public virtual IKinematicSampleAccess,
                                          public virtual ORVANTA_CMN::IMultiTemperatureInfoProvider {
public:
    // A bath state handed to UpdateBathTemperature.
    struct TemperatureInfo {
        std::wstring temperature; // target, as text
        std::wstring tolerance;   // fixed notation, 2 decimals
        bool hasCoolers = false;
        bool coolersEnabled = false;
    };

    static constexpr const wchar_t* kSampleCommentKey = L"Sample Comment";
    // How often a wait for the tray looks at the tray again; an abort ends the wait at once.
    static constexpr std::chrono::milliseconds kTrayPollPeriod{100};

    ~CommonKVTestAction() override;

    // IAction
    // Also ends the action's own waits at once.
    void abort() override;
    bool disabled() const override;
    std::wstring getID() const override;
    void refresh() override;
    bool rerunAfterSignalPause() const override;
    // Runs the whole test; an empty context means the stored one.
    void run(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) override;
    void setID(const std::wstring& id) override;

    // IConfigurable over the drop criteria, the simulated times and the action's own parameters. An
    // empty classification lists the drop criteria and the own parameters but "Miscellaneous" ones;
    // "Simulated Test Times" lists the drop times and then the pull times.
    void classifications(std::vector<std::wstring>& out) const override;
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t bath) const override;
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t bath) const override;

    // IKinematicSampleAccess: CurrentTestSample.
    std::shared_ptr<const IKinematicSample> getKVSampleInfo() override;

    // IMultiTemperatureInfoProvider: the instrument's answers while it is controlled from the host;
    // otherwise no temperatures (Celsius) and empty texts.
    ORVANTA_CMN::TemperatureUnits getAvailableTemperatures(std::list<double>& temperatures,
                                                           std::uint8_t bath) const override;
    std::wstring multiTempClassification() const override;
    std::wstring multiTempDesignator() const override;

    // The bath of the tube: tubes are numbered across the baths; 255 past the last tube.
    static std::uint8_t DetermineBathIndex(const IKinematicInstrument& instrument, std::uint8_t tubeIndex);

protected:
    // sample: the record the action fills; must not be empty.
    CommonKVTestAction(const ORVANTA_CMN::ActionDescription& description, IKinematicInstrument& instrument,
                       std::uint8_t tubeIndex, std::shared_ptr<IKinematicSample> sample);

    // The tray status of the element with its operation count and elapsed time.
    std::wstring CurrentOperationStatus() override;
    // Also fills the record's position, instrument, technician, sample identifier and bulb.
    bool ReportError(const std::wstring& errorText, const std::string& developerText,
                     HVXCMN::HVXExceptionLevel level, bool noLog) override;
    // The error record of this action as it stands now: time, level, texts, tray and sample positions
    // (1-based, when valid), technician, instrument, the bulb of the element's last result and the
    // sample identifier.
    std::shared_ptr<ORVANTA_CMN::ErrorInfo> MakeErrorRecord(const std::wstring& errorText,
                                                            const std::string& developerText,
                                                            HVXCMN::HVXExceptionLevel level) const;
    // True while the last status shows the element busy but the tray itself is not; false before
    // the first status.
    bool WaitForOperationFinish() override;

    // Whether the sample's result is valid; the base says whether a matched set was found.
    virtual bool CheckSampleValidity(bool matched);
    // The tolerance, raised to 0.05 above 100 degrees.
    virtual std::wstring CheckTempTolerance(const std::wstring& temperature, const std::wstring& tolerance) const;
    // The record to expose to the user interface.
    virtual std::shared_ptr<IKinematicSample> CurrentTestSample() = 0;
    // Coolers on below 40 degrees, when the bath has them and they are enabled.
    virtual bool DetermineCoolerState(const std::wstring& temperature, bool hasCoolers, bool coolersEnabled) const;
    virtual const KVDropCriteria& GetDropCriteria() const;
    // Known viscosity of a check standard; 0 when none.
    virtual double GetKnownValue() = 0;
    virtual void GetTubeConstants(std::uint8_t bulb, double& c, double& e) = 0;
    // Runs determination index (from 0) and caches its result with CacheKVResult; false stops the test.
    virtual bool PerformDetermination(unsigned index, std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                      const std::wstring& context) = 0;
    // Everything before the first temperature; false skips the test.
    virtual bool PrepareTest(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) = 0;
    // The last step; true marks the action completed.
    virtual bool ProcessTestEnd(bool proceed, std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                const std::wstring& context) = 0;
    // Stores the record.
    virtual void StoreResult(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) = 0;
    // The action's tray is still moving or working.
    virtual bool TrayBusy() = 0;
    // True when the instrument can no longer tell the end of a wait (its link is lost); the override
    // records the error. Ends the waits for the tray with an error. The base knows no such state.
    virtual bool CommunicationLost();
    // Sends the bath target temperature, tolerance and cooler state.
    virtual bool UpdateBathTemperature(const TemperatureInfo& info, std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                       const std::wstring& context) = 0;
    virtual bool WashTubeAfterTest(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                   const std::wstring& context) = 0;

    void CacheKVResult(const KVTestResult& result);
    // False when there is no result i.
    bool GetKVResult(unsigned i, KVTestResult& result) const;
    bool InMatchedSet(unsigned i) const;
    std::shared_ptr<IKinematicSample>& GetTestSampleResultPtr();
    std::shared_ptr<const IKinematicSample> GetTestSampleResultCPtr() const;
    std::unique_ptr<KV_COMMON::TemperatureAverager>& TemperatureAverager();
    std::uint8_t TubeIndex() const;
    IKinematicInstrument& KinematicInstrument() const;
    void Disable();
    void Enable();

    // Reads a "[key]value[key]value..." text into the parameters; test temperatures are packed to
    // the front in the order of the text. Keys that name no parameter are ignored.
    void InitializeParameters(const std::wstring& text);
    // On a simulated instrument only: count drop and pull times of time hundredths of a second each.
    void InitializeSimulatedTestTimes(unsigned count, std::uint16_t time);
    // 0 on a real instrument.
    std::uint16_t SimulatedDropTime(unsigned i) const;
    std::uint16_t SimulatedPullTime(unsigned i) const;
    void AddParameterToDataMap(const std::wstring& key, std::shared_ptr<ORVANTA_CMN::IConfigParameter> parameter);
    const ORVANTA_CMN::ConfigParameterMap& GetDataMap() const;
    // The instrument's optional abilities; null when it lacks them.
    ORVANTA_CMN::IControlSource* GetControlSource() const;
    ORVANTA_CMN::IMultiTemperatureInfoProvider* GetMultiTempInfoProvider() const;

    // For tests of subclasses: how often the tray waits poll.
    void SetTrayPollPeriod(std::chrono::milliseconds period);

private:
    class ActionLock;

    void AddParameters();
    void InitializeDropCriteria();
    bool MatchedSet();
    bool RunDeterminations(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context);
    void ResetResult();
    void SetValidMatchedIndices();
    void SetInvalidMatchedIndices();
    void UpdateTestSampleResult(unsigned i);
    void SaveFailedTestToArchive(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context);
    // False when the instrument has no status yet: the resting temperature is then not known.
    bool RetrieveRestingBathState(TemperatureInfo& info) const;
    void RetrieveTestTemperatures(std::vector<std::wstring>& temperatures) const;
    void ReorderMultiTempParameters(const std::vector<std::wstring>& values, const std::wstring& classification);
    // The parameters of the multi-temperature classification, in listing order.
    std::vector<std::shared_ptr<ORVANTA_CMN::IConfigParameter>> MultiTempParameters(const std::wstring& classification) const;
    // Whether the instrument is controlled from the host and offers several test temperatures.
    ORVANTA_CMN::IMultiTemperatureInfoProvider* RemoteMultiTempProvider() const;
    std::wstring SampleComment() const;
    enum class TrayWait { Ready, Aborted, Lost };
    // Waits while TrayBusy; false, with the status aborted, when an abort came, or ended with an
    // error when the instrument was lost.
    bool WaitForTray();
    // Waits while TrayBusy; the status is set only when the instrument was lost (ended with an error).
    TrayWait WaitWhileTrayBusy();
    // n status intervals on the host clock; an abort ends it early.
    void PauseStatusIntervals(unsigned n);
    void WaitForAbortOrTimeout(std::chrono::milliseconds period);
    // An abort requested before the base forgets it (Reset) ends the action as aborted.
    bool TakeAbortBeforeReset(ORVANTA_CMN::ActionStatus& status);

    IKinematicInstrument& m_instrument;
    const std::uint8_t m_tubeIndex;
    std::unique_ptr<KV_COMMON::TemperatureAverager> m_averager;
    KVDropCriteria m_dropCriteria;
    SimulatedKVTestTimes m_dropTimes;
    SimulatedKVTestTimes m_pullTimes;
    ORVANTA_CMN::ConfigParameterMap m_dataMap;
    std::vector<KVTestResult> m_resultCache;
    std::vector<unsigned> m_matchedIndices;
    bool m_disabled = false;
    std::wstring m_id;
    std::shared_ptr<IKinematicSample> m_sample;

    // Ends the waits for the tray and the pauses early on an abort.
    std::mutex m_waitMutex;
    std::condition_variable m_waitChanged;
    ORVANTA_CMN::HostPause* m_pause = nullptr; // the status pause under way
    std::chrono::milliseconds m_trayPollPeriod = kTrayPollPeriod;
};

} // namespace KV_COMMON
