#pragma once

#include "appcore/instruments/WaitingRows.h"
#include "framework/ActionDescription.h"
#include "framework/IConfigurable.h"
#include "kincore/CommonKVTestAction.h"
#include "kincore/IWaitingResults.h"
#include "kincore/KVDropCriteria.h"
#include "platform/system/Export.h"
#include "tlx60/actions/OperationWait.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ORVANTA_CMN {
class IArchive;
class IErrorLogger;
class IInstrumentCommand;
} // namespace ORVANTA_CMN

namespace KV_COMMON {
class IKinematicInstrument;
class IKinematicSample;
class ITestMethod;
class IWaitingRowArchive;
} // namespace KV_COMMON

namespace TLX60 {

// The sample test of a TLX62: the kinematic test's steps as TLX62 firmware commands. Before the first
// temperature the test method's parameters ("SM") and an optional wetting run; each bath temperature
// as "BT" and a read-back of the tube parameters; each determination as pull ("SP"), thermal soak
// ("TS"), trip-point adjustment ("AT"), drain ("SD", during which the instrument times the flow), with
// the tray elevation moved around the drain on Veltra tubes ("PM"); the wash ("SW") and the wait for
// the next sample's preheat ("WP") at the end. The instrument does the timing; the result of a
// determination is read from the status.
//
// The test method's parameters are the action's: they shadow the action's own parameters of the same
// key. The drop criteria of a test are the method's.
//
// A failed pull, drain, method, temperature, read-back, wash or preheat wait fails the test with
// an error of level 0. Failures of the thermal soak, the trip-point adjustment and the tray
// elevation moves are reported to the error logger but not kept as the action's error: the
// determination goes on, and with it the commands that follow. The sample-validity messages are
// reported the same way: they only mark the sample invalid.
//
// A lost link fails the test with an error of level 1 (nothing more is sent): it ends every wait
// for the instrument, and a step that comes after it sends nothing. No time bounds the waits.
//
// A row the archive keeps to store later (the database refuses rows for now) is no failure: the
// action's line says that it waits until it is stored (IWaitingResults), and while it is held in
// memory only the tray holds its next sample.
//
// Threads as the base: run and every step on the action thread, the reply check on the link's thread;
// IWaitingResults from any thread.
class ORVANTA_EXPORT CommonTestAction : public KV_COMMON::CommonKVTestAction, public KV_COMMON::IWaitingResults {
public:
    static constexpr const wchar_t* kPreheatTypeSettingKey = L"Preheat Type Setting";

    ~CommonTestAction() override;

    // IConfigurable: "Simulated Test Times" lists the base's; every other classification lists the
    // test method's, without the B-pipe parameters on a Veltra tube.
    void configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out, const std::wstring& classification,
                          ORVANTA_CMN::UserAccessLevel level, std::uint8_t bath) const override;
    // The test method's parameter of the key, otherwise the base's.
    std::shared_ptr<ORVANTA_CMN::IConfigParameter> getConfigParameter(const std::wstring& key,
                                                                      std::uint8_t bath) const override;

    // IWaitingResults
    std::wstring waitingLine(const std::wstring& text) override;
    std::wstring whyResultsWait() override;
    bool resultsInMemoryOnly() override;
    void reportResultsHeld() override;

protected:
    // The action describes itself as its test method does. sample must not be empty.
    CommonTestAction(KV_COMMON::IKinematicInstrument& instrument,
                     std::shared_ptr<KV_COMMON::ITestMethod> method, std::uint8_t tubeIndex,
                     std::shared_ptr<KV_COMMON::IKinematicSample> sample);

    // Failures are reported with the module's texts 250 (time-out) and 251 (wrong reply).
    void CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) override;
    // Matched set, and the sample's average temperature within the bath's tolerance of its target.
    bool CheckSampleValidity(bool matched) override;
    // The test method's drop criteria, read afresh on every call.
    const KV_COMMON::KVDropCriteria& GetDropCriteria() const override;
    // No known value; a check-standard action has one.
    double GetKnownValue() override;
    // The tube's constants of bulbs 1 to 3; C = 1 and E = 0 for any other bulb.
    void GetTubeConstants(std::uint8_t bulb, double& c, double& e) override;
    bool PerformDetermination(unsigned index, std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                              const std::wstring& context) override;
    bool PrepareTest(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                     const std::wstring& context) override;
    // The wait for the next sample's preheat, after a test that succeeded.
    bool ProcessTestEnd(bool proceed, std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                        const std::wstring& context) override;
    // The element's tray is seeking its bath temperature (tray status 2).
    bool TrayBusy() override;
    // The base's rule, ended with an error when the link is lost.
    bool WaitForOperationFinish() override;
    // The status shows the link lost; the error is then recorded.
    bool CommunicationLost() override;
    bool UpdateBathTemperature(const TemperatureInfo& info,
                               std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                               const std::wstring& context) override;
    bool WashTubeAfterTest(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                           const std::wstring& context) override;

    std::shared_ptr<KV_COMMON::ITestMethod> TestMethod() const;

    // The given archive, or the library's sample archive when none is given; empty when that cannot
    // be obtained.
    static std::shared_ptr<ORVANTA_CMN::IArchive> SampleArchive(std::shared_ptr<ORVANTA_CMN::IArchive> given);
    // A copy of the test's sample record, made under the action lock; it shares nothing with the test.
    std::shared_ptr<KV_COMMON::IKinematicSample> CopySampleRecord();
    // Stamps the record with the time now and stores a copy of it in the archive. Without an archive,
    // or when the archive refuses the record, reports the failure (level 1): the test then ends with
    // an error and is not completed. A row the archive keeps to store later is followed until it is
    // stored (an archive with KV_COMMON::IWaitingRowArchive).
    void ArchiveSampleRecord(const std::shared_ptr<ORVANTA_CMN::IArchive>& archive);

private:
    void ReportArchiveFailure(const std::string& developerText);
    // The archive that keeps the rows that wait; null before one waited.
    std::shared_ptr<KV_COMMON::IWaitingRowArchive> RowArchive();
    // Reports a failure to the error logger without keeping it as the action's error.
    void LogError(const std::wstring& message, const std::string& developerText);
    // The determination number on the wire: index + 1, and 0xFFFF (the wetting run) unchanged.
    static std::uint16_t DeterminationNumber(unsigned index);
    bool SendPull(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context,
                  std::uint16_t targetBulb, unsigned index);
    bool SendDrain(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context,
                   unsigned index);
    bool SendThermalSoak(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context,
                         unsigned index);
    bool SendTripPointAdjust(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                             const std::wstring& context);
    // Moves the tray to the elevation at the test's sample position; only on a Veltra tube.
    bool PositionVeltraMotors(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                              const std::wstring& context, unsigned elevation);
    void CacheDeterminationResult();
    // Whether the tube's type is one of the Veltra types; false when the type is not known.
    bool IsVeltraTube() const;
    bool Run(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command,
             std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context);

    std::shared_ptr<KV_COMMON::ITestMethod> m_method;
    bool m_bulbFound = false;
    OperationWait m_operationWait{OperationWait::kNoLimit};
    // Refilled by GetDropCriteria from the test method's parameters.
    mutable KV_COMMON::KVDropCriteria m_criteria;
    // Set when a finished sample could not be stored; the test then does not complete.
    std::atomic<bool> m_archiveFailed{false};
    // The rows that waited to be stored, the archive that keeps them and the logger of the run that
    // stored them (set by the action thread, read by any).
    APPCORE::WaitingRows m_waitingRows;
    std::mutex m_rowArchiveLock;
    std::shared_ptr<KV_COMMON::IWaitingRowArchive> m_rowArchive;
    std::shared_ptr<ORVANTA_CMN::IErrorLogger> m_rowLogger;
};

} // namespace TLX60
