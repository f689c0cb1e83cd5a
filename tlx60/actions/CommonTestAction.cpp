/*
 * Runs a viscosity test as a chain of instrument commands and stores its result. PrepareTest sends
 * the method's parameters and, if asked, a wetting run; PerformDetermination then pulls, soaks and
 * drains the sample and caches the measured result; ProcessTestEnd waits for the preheat. The
 * commands go through Run, which refuses to start one over a lost link. Two flags link the steps:
 * m_bulbFound tells the first determination whether the bulb is already known, and m_archiveFailed
 * turns a result that could not be stored into a failed test. What is remembered of waiting
 * archive rows has its own lock, apart from the one around the sample record.
 */
#include "tlx60/actions/CommonTestAction.h"

#include "appcore/instruments/UnwashedTubes.h"
#include "framework/BoolDataItem.h"
#include "framework/CopyParameterValue.h"
#include "framework/ConfigParameterMap.h"
#include "framework/ErrorInfo.h"
#include "framework/IErrorLogger.h"
#include "framework/IInstrumentCommand.h"
#include "framework/InterimSecurityManager.h"
#include "framework/NumericDataItems.h"
#include "framework/IArchive.h"
#include "kincore/ArchiveFactory.h"
#include "kincore/IKinematicInstrument.h"
#include "kincore/IKinematicInstrumentStatus.h"
#include "kincore/IKinematicSample.h"
#include "kincore/ITestMethod.h"
#include "kincore/ITubeType.h"
#include "kincore/IWaitingRowArchive.h"
#include "kincore/KVSample.h"
#include "kincore/PreheatTypeDataItem.h"
#include "kincore/TargetBulb.h"
#include "utilities/HVXException.h"
#include "tlx60/actions/TubeTypeFactory.h"
#include "tlx60/actions/TubeWashEnd.h"
#include "tlx60/driver/AdjustSensorTripPoints.h"
#include "tlx60/driver/ElementTubeType.h"
#include "tlx60/driver/PullSample.h"
#include "tlx60/driver/SendTestMethodParams.h"
#include "tlx60/driver/SetBathTemp.h"
#include "tlx60/protocol/DrainTube.h"
#include "tlx60/protocol/PositionMotors.h"
#include "tlx60/protocol/QueryTubeParameters.h"
#include "tlx60/protocol/StartTubeWash.h"
#include "tlx60/protocol/TLX60Strings.h"
#include "tlx60/protocol/ThermalSoak.h"
#include "tlx60/protocol/WaitPreheat.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <cmath>
#include <cwctype>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace TLX60 {

namespace {

constexpr const char* kLogPrefix = "TLX60::CommonTestAction";

// These numbers select texts through LoadTLX60String, so they must stay in step with the string
// table.
constexpr unsigned kTimeoutMessageId = 250;
constexpr unsigned kWrongReplyMessageId = 251;
constexpr unsigned kToleranceExceededMessageId = 252;
constexpr unsigned kTemperatureSwingMessageId = 253;
constexpr unsigned kArchiveFailedMessageId = 254;
constexpr unsigned kPreheatTypeLabelId = 400;
constexpr unsigned kPreheatTypeDescriptionId = 401;
constexpr std::uint32_t kPreheatTypeSettingId = 5;

namespace commontest {
constexpr const wchar_t* kMiscellaneous = L"Miscellaneous";
} // namespace commontest
constexpr const wchar_t* kSimulatedTestTimes = L"Simulated Test Times";
constexpr const wchar_t* kDropCriteria = L"Drop Criteria";
// The keys must match those of the method's and commands' parameters exactly: setNumber and the
// wet tube look-up pass over a missing item without an error.
constexpr const wchar_t* kWetTubeKey = L"Wet Tube";
namespace commontest {
constexpr const wchar_t* kTargetBulbKey = L"Target Bulb";
constexpr const wchar_t* kPullTimeKey = L"Pull Time";
} // namespace commontest
constexpr const wchar_t* kDrainTimeKey = L"Drain Time";
constexpr const wchar_t* kTargetTemperatureKey = L"Target Temperature";
constexpr const wchar_t* kToleranceKey = L"Temperature Tolerance";
constexpr const wchar_t* kCoolersKey = L"Use TE Coolers";
constexpr const wchar_t* kBPipe = L"BPipe";
constexpr const wchar_t* kSampleArchiveType = L"KVArchive";

// The wetting run is no determination: it goes on the wire as this number.
constexpr unsigned kWettingRun = 0xFFFF;
// Tray status code of a tray that is seeking its bath temperature.
constexpr std::uint16_t kSeekingTemperature = 2;
// The bath temperature is averaged at this period while the instrument times a drop.
constexpr std::int64_t kAveragingIntervalMs = 500;
// Tray elevations around the drain of a Veltra tube.
namespace commontest {
constexpr unsigned kElevationDown = 0;
} // namespace commontest
constexpr unsigned kElevationUp = 2;
// Status temperatures come in thousandths of a degree: a difference equal to the tolerance must
// not fail for the rounding of the subtraction.
constexpr double kTemperatureSlack = 1e-9;

// Makes wide text fit for the log: a character outside printable ASCII becomes a question mark, so
// a garbled reply type stays visible with its length unchanged.
std::string narrow(const std::wstring& text) {
    std::string result;
    result.reserve(text.size());
    for (wchar_t c : text)
        result.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    return result;
}

// Sets a numeric command parameter directly, so that items showing names (bulbs) take the number.
template <class Item, class Value>
void setNumber(ORVANTA_CMN::IConfigurable& command, const wchar_t* key, Value value) {
    // A missing parameter, or one of another item type, is skipped and the command keeps the value
    // it was created with. The cast goes to the item's own value type, so the caller need not know
    // its width.
    if (const auto item = std::dynamic_pointer_cast<Item>(command.getConfigParameter(key, 0)))
        item->setDataValue(static_cast<decltype(item->getValue())>(value));
}

// A number written in the classic locale, as the action's temperature texts are; false when the
// whole text is no number.
bool readClassic(const std::wstring& text, double& value) {
    // The locale is set before reading, so the decimal sign is a point whatever the user's
    // settings. "37.8" and "37.8 " are accepted; "37,8" stops at the comma, is not at the end and
    // gives false. The value may have been changed by then, so callers must use it after true
    // alone.
    std::wistringstream stream(text);
    stream.imbue(std::locale::classic());
    stream >> value;
    return !stream.fail() && (stream >> std::ws).eof();
}

} // namespace

// A null method is accepted and gives an empty description. The base is built first and reads the
// method before the member initialiser moves the pointer away, so the description must not be
// taken from the parameter later.
CommonTestAction::CommonTestAction(KV_COMMON::IKinematicInstrument& instrument,
                                   std::shared_ptr<KV_COMMON::ITestMethod> method, std::uint8_t tubeIndex,
                                   std::shared_ptr<KV_COMMON::IKinematicSample> sample)
    : KV_COMMON::CommonKVTestAction(method ? method->description() : ORVANTA_CMN::ActionDescription(), instrument,
                                    tubeIndex, std::move(sample)),
      m_method(std::move(method)) {
    ORVANTA_CMN::ConfigParameterMap own;
    KV_COMMON::AddPreheatType(own, KV_COMMON::NoPreheat, kPreheatTypeSettingId,
                              LoadTLX60String(kPreheatTypeLabelId),
                              LoadTLX60String(kPreheatTypeDescriptionId), kPreheatTypeSettingKey,
                              commontest::kMiscellaneous, std::wstring(), ORVANTA_CMN::UserAccessLevel1, {});
    // The preheat parameter becomes one of the action's own, which getConfigParameter reaches when
    // the method has none with that key.
    for (auto& [key, parameter] : own)
        AddParameterToDataMap(key, parameter);
}

CommonTestAction::~CommonTestAction() = default;

// ---- IConfigurable ----

void CommonTestAction::configParameters(std::vector<ORVANTA_CMN::ItemDescription>& out,
                                        const std::wstring& classification, ORVANTA_CMN::UserAccessLevel level,
                                        std::uint8_t bath) const {
    // The simulated times are listed from the action's own parameters; every other classification
    // is answered by the method.
    if (classification == kSimulatedTestTimes) {
        KV_COMMON::CommonKVTestAction::configParameters(out, classification, level, bath);
        return;
    }
    // The cast gives null both for an absent method and for one that is not configurable; the list
    // then stays as it was.
    const auto method = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(m_method);
    if (!method)
        return;
    std::vector<ORVANTA_CMN::ItemDescription> items;
    method->configParameters(items, classification, level, bath);
    const bool veltra = IsVeltraTube();
    for (ORVANTA_CMN::ItemDescription& item : items) {
        // Parameters whose key contains this text are left out for a Veltra tube. GetDropCriteria
        // goes through this list too, so for such a tube those criteria are not copied either.
        if (veltra && item.key.find(kBPipe) != std::wstring::npos)
            continue;
        out.push_back(std::move(item));
    }
}

std::shared_ptr<ORVANTA_CMN::IConfigParameter> CommonTestAction::getConfigParameter(const std::wstring& key,
                                                                                    std::uint8_t bath) const {
    // The method's parameter wins over one of the action's own with the same key, so a test runs
    // with the method's settings. The base is asked when the method is absent, not configurable or
    // without the key.
    if (const auto method = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(m_method)) {
        if (auto parameter = method->getConfigParameter(key, bath))
            return parameter;
    }
    return KV_COMMON::CommonKVTestAction::getConfigParameter(key, bath);
}

// ---- The steps of the test ----

void CommonTestAction::CheckCommandResponseValidity(const std::wstring& replyType, bool timedOut) {
    const std::wstring& commandType = CurrentCommandType();
    std::string logText;
    unsigned messageId = 0;
    // The time-out is tested first, because the reply type says nothing when no reply came.
    // Otherwise a reply counts as valid when its type equals that of the command sent.
    if (timedOut) {
        logText = std::string(kLogPrefix) + " - timedout while waiting for response to '" + narrow(commandType) +
                  "' command.";
        messageId = kTimeoutMessageId;
    } else if (replyType != commandType) {
        logText = std::string(kLogPrefix) + " - received '" + narrow(replyType) + "' while waiting for response to '" +
                  narrow(commandType) + "' command.";
        messageId = kWrongReplyMessageId;
    } else {
        return;
    }
    // The soak, the trip-point adjustment and the elevation moves are helpers of a determination:
    // their failure is told, but the determination goes on, and a kept error would fail every later
    // command of the test.
    if (commandType == L"TS" || commandType == L"AT" || commandType == L"PM") {
        LogError(LoadTLX60String(messageId), logText);
        return;
    }
    ReportError(LoadTLX60String(messageId), logText, HVXCMN::HVXLevel0, false);
}

// Judges the flow times and the bath temperature separately, so a sample that fails both gets both
// messages. The messages are logged without being kept as the action's error; the caller learns of
// the failure from the return value.
bool CommonTestAction::CheckSampleValidity(bool matched) {
    bool valid = true;
    if (!matched) {
        valid = false;
        LogError(LoadTLX60String(kToleranceExceededMessageId),
                 "The tolerance between flow times was exceeded.");
    }
    const std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> status = KinematicInstrument().currentStatus();
    // With no status there is no target temperature to compare with, so the verdict on the flow
    // times stands alone.
    if (!status)
        return valid;
    const std::uint8_t element = ElementIndex();
    const double target = status->targetTemperature(element);
    const double tolerance = KinematicInstrument().temperatureTolerance(element);
    double average = 0.0;
    {
        // The result record is shared, so the average is read under the action's lock, which is
        // released before anything is logged.
        Lock();
        average = GetTestSampleResultPtr()->averageTemperature();
        Unlock();
    }
    // With target 40.0, average 40.02 and tolerance 0.02, the subtraction may come out a few 1e-15
    // above 0.02; the slack lets it pass. An average of 40.021 still fails.
    if (std::fabs(target - average) > tolerance + kTemperatureSlack) {
        LogError(LoadTLX60String(kTemperatureSwingMessageId),
                 "The average temperature swing during the sample test exceeded specifications.");
        return false;
    }
    return valid;
}

// Refills m_criteria from the current parameters at each call and returns a reference to it, so a
// caller that keeps the reference sees the values of the next call. Parameters without a namesake
// in m_criteria are passed over.
const KV_COMMON::KVDropCriteria& CommonTestAction::GetDropCriteria() const {
    std::vector<ORVANTA_CMN::ItemDescription> items;
    configParameters(items, kDropCriteria, ORVANTA_CMN::UserAccessLevel3, 0);
    for (const ORVANTA_CMN::ItemDescription& item : items) {
        const std::shared_ptr<ORVANTA_CMN::IConfigParameter> source = getConfigParameter(item.key, 0);
        const std::shared_ptr<ORVANTA_CMN::IConfigParameter> target = m_criteria.getConfigParameter(item.key, 0);
        if (source && target)
            ORVANTA_CMN::CopyParameterValue(*source, *target);
    }
    return m_criteria;
}

double CommonTestAction::GetKnownValue() {
    return 0.0;
}

void CommonTestAction::GetTubeConstants(std::uint8_t bulb, double& c, double& e) {
    static const wchar_t* const kConstantKeys[3][2] = {
        {L"B1 C Constant", L"B1 E Constant"},
        {L"B2 C Constant", L"B2 E Constant"},
        {L"B3 C Constant", L"B3 E Constant"},
    };
    // The check also guards the table index below. A bulb outside the three gets the factor 1 and
    // the correction 0 instead of constants from the instrument.
    if (bulb < KV_COMMON::Bulb1 || bulb > KV_COMMON::Bulb3) {
        c = 1.0;
        e = 0.0;
        return;
    }
    const auto read = [this](const wchar_t* key, double& value) {
        // If the instrument has no such item, the caller's variable is left untouched, so callers
        // should set c and e beforehand.
        const auto item = std::dynamic_pointer_cast<ORVANTA_CMN::FloatDataItem>(
            KinematicInstrument().getConfigParameter(key, TubeIndex()));
        if (item)
            value = static_cast<double>(item->getValue());
    };
    // The row is bulb - 1, which relies on Bulb1 being 1: bulb 2 reads row 1, the B2 constants of
    // this tube.
    read(kConstantKeys[bulb - 1][0], c);
    read(kConstantKeys[bulb - 1][1], e);
}

// Runs one determination; index counts from 0. A failed pull ends it at once, as there is then no
// sample to time. After that, the result of the drain alone decides the outcome.
bool CommonTestAction::PerformDetermination(unsigned index, std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                            const std::wstring& context) {
    // The bulb is searched for once per test: index 0 without a wetting run asks for AutoBulb,
    // while index 1, or index 0 after a successful wetting run, reuses the last bulb. The
    // determinations thus stay on one bulb and their times can be compared.
    const std::uint16_t target = index == 0 && !m_bulbFound ? KV_COMMON::AutoBulb : KV_COMMON::LastBulb;
    if (!SendPull(watcher, context, target, index))
        return false;
    // Their outcome does not decide the determination.
    SendThermalSoak(watcher, context, index);
    SendTripPointAdjust(watcher, context);
    PositionVeltraMotors(watcher, context, commontest::kElevationDown);

    // Averaging brackets the drain alone, so the temperatures of the pull and the soak do not
    // enter the value that CheckSampleValidity compares. It is stopped before the result of the
    // drain is looked at, so a failed drain does not leave it running.
    TemperatureAverager()->start(kAveragingIntervalMs);
    const bool ok = SendDrain(watcher, context, index);
    TemperatureAverager()->stop();

    // The tray is moved back up after a failed drain as well. The result is cached only after a
    // good one, since the status could otherwise still hold the result of an earlier run.
    PositionVeltraMotors(watcher, context, kElevationUp);
    if (ok)
        CacheDeterminationResult();
    return ok;
}

bool CommonTestAction::PrepareTest(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) {
    // Cleared at the start, or a storage failure in an earlier test would make ProcessTestEnd fail
    // this one.
    m_archiveFailed = false;
    const auto parameters = std::dynamic_pointer_cast<ORVANTA_CMN::IConfigurable>(m_method);
    if (!Run(SendTestMethodParams::create(KinematicInstrument(), TubeTypeFactory::getFactory(), parameters,
                                          CommandClientFromThis()),
             watcher, context))
        return false;
    // A bulb found in an earlier test does not hold for this sample, so the search starts anew
    // unless the wetting run below succeeds.
    m_bulbFound = false;

    const auto wetTube = std::dynamic_pointer_cast<ORVANTA_CMN::BoolDataItem>(getConfigParameter(kWetTubeKey, 0));
    // A missing parameter counts as switched off, and the test then starts without a wetting run.
    if (!wetTube || !wetTube->getValue())
        return true;
    // The wetting run finds the bulb for the determinations; nothing of it is kept.
    if (!SendPull(watcher, context, KV_COMMON::AutoBulb, kWettingRun))
        return false;
    // The flag doubles as the result: a wetting run whose drain fails makes the preparation fail
    // too. Nothing is cached here, unlike in PerformDetermination.
    m_bulbFound = SendDrain(watcher, context, kWettingRun);
    return m_bulbFound;
}

bool CommonTestAction::ProcessTestEnd(bool proceed, std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                      const std::wstring& context) {
    if (m_archiveFailed) {
        // A result that could not be stored is a failed test, whatever the commands did.
        SetActionStatus(ORVANTA_CMN::ActionEndedWithError);
        return false;
    }
    // The step before has already failed or been stopped, so no preheat is waited for and the
    // action's status is left as it is.
    if (!proceed)
        return false;
    return Run(WaitPreheat::create(KinematicInstrument(), CommandClientFromThis()), watcher, context);
}

bool CommonTestAction::TrayBusy() {
    const std::shared_ptr<const KV_COMMON::IKinematicInstrumentStatus> status = KinematicInstrument().currentStatus();
    return status && status->trayStatusCode(ElementIndex()) == kSeekingTemperature;
}

bool CommonTestAction::WaitForOperationFinish() {
    // The driver keeps the last busy bits when the link goes: only the loss can end the wait then.
    const bool busy = KV_COMMON::CommonKVTestAction::WaitForOperationFinish();
    const auto status = KinematicInstrument().currentStatus();
    // The poll takes the base's busy answer together with a newly fetched status, so a busy flag
    // left over from a lost link cannot keep the wait alive.
    const OperationWait::Outcome outcome = m_operationWait.poll(busy, OperationWait::linkLost(status.get()));
    // An outcome with a fault is reported as the action's error and ends the wait; false therefore
    // means finished or failed, and the error tells which.
    if (const auto fault = m_operationWait.fault(outcome, kLogPrefix, CurrentCommandType())) {
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
        return false;
    }
    return outcome == OperationWait::Outcome::Waiting;
}

bool CommonTestAction::CommunicationLost() {
    const auto status = KinematicInstrument().currentStatus();
    if (!OperationWait::linkLost(status.get()))
        return false;
    // Uses the same fault text as a wait that is cut short, so the user reads one message for a
    // lost link wherever it is noticed. The answer is true even if no fault text comes back.
    if (const auto fault = m_operationWait.fault(OperationWait::Outcome::LinkLost, kLogPrefix, CurrentCommandType()))
        ReportError(fault->message, fault->logText, HVXCMN::HVXLevel1, false);
    return true;
}

bool CommonTestAction::UpdateBathTemperature(const TemperatureInfo& info,
                                             std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                             const std::wstring& context) {
    const auto bathTemp = SetBathTemp::create(KinematicInstrument(), TubeIndex(), CommandClientFromThis());
    // Typed values: the names of a truth value, and the reading of a number text, follow the user's
    // language and settings.
    double temperature = 0.0;
    // A text that is no number leaves the command's own temperature in place; the tolerance below
    // is treated likewise.
    if (readClassic(info.temperature, temperature))
        setNumber<ORVANTA_CMN::DoubleDataItem>(*bathTemp, kTargetTemperatureKey, temperature);
    double tolerance = 0.0;
    if (readClassic(info.tolerance, tolerance))
        setNumber<ORVANTA_CMN::DoubleDataItem>(*bathTemp, kToleranceKey, tolerance);
    // The cooler setting is passed on only for a bath that has coolers; otherwise the command
    // keeps its own value.
    if (info.hasCoolers)
        setNumber<ORVANTA_CMN::BoolDataItem>(*bathTemp, kCoolersKey, info.coolersEnabled);
    if (!Run(bathTemp, watcher, context))
        return false;
    // The driver reads the tube parameters that the new temperature changes.
    return Run(QueryTubeParameters::create(KinematicInstrument().instrumentSignature().addressText,
                                           CommandClientFromThis()),
               watcher, context);
}

bool CommonTestAction::WashTubeAfterTest(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                         const std::wstring& context) {
    // The command's run lasts until the wash has ended; an abort or an error ends it sooner, false.
    if (!Run(StartTubeWash::create(KinematicInstrument(), CommandClientFromThis()), watcher, context))
        return false;
    // Told after a completed wash only, so that a tube whose wash was aborted is not taken for
    // washed.
    tellTubeWashed(KinematicInstrument(), ElementIndex());
    return true;
}

std::shared_ptr<KV_COMMON::ITestMethod> CommonTestAction::TestMethod() const {
    return m_method;
}

std::shared_ptr<ORVANTA_CMN::IArchive> CommonTestAction::SampleArchive(std::shared_ptr<ORVANTA_CMN::IArchive> given) {
    if (given)
        return given;
    try {
        return KV_COMMON::ArchiveFactory::getArchive(kSampleArchiveType);
    } catch (const std::exception&) {
        // Reported when a result is to be stored.
        return nullptr;
    }
}

// Gives a copy that can be stored without holding the lock while the archive works. It is null
// when the record is not a KVSample.
std::shared_ptr<KV_COMMON::IKinematicSample> CommonTestAction::CopySampleRecord() {
    Lock();
    std::shared_ptr<KV_COMMON::IKinematicSample> copy;
    try {
        const auto record = std::dynamic_pointer_cast<const KV_COMMON::KVSample>(GetTestSampleResultCPtr());
        // The copy may throw, and Lock and Unlock are plain calls without a guard, so the handler
        // below must release the lock before passing the exception on.
        if (record)
            copy = std::make_shared<KV_COMMON::KVSample>(*record);
    } catch (...) {
        Unlock();
        throw;
    }
    Unlock();
    return copy;
}

void CommonTestAction::ArchiveSampleRecord(const std::shared_ptr<ORVANTA_CMN::IArchive>& archive) {
    if (!archive) {
        ReportArchiveFailure("the sample archive is not available.");
        return;
    }
    // The stamp is renewed before the copy is made, so the stored record carries it. The lock is
    // released in between because CopySampleRecord takes it itself.
    Lock();
    try {
        GetTestSampleResultPtr()->updateTimeStamp();
    } catch (...) {
        // The record keeps its previous stamp.
    }
    Unlock();
    const std::shared_ptr<KV_COMMON::IKinematicSample> record = CopySampleRecord();
    // A null copy also ends up here as a null pointer, so one check covers both a missing record
    // and one of the wrong type.
    const auto* data = dynamic_cast<const ORVANTA_CMN::ArchiveDataBase*>(record.get());
    if (!data) {
        ReportArchiveFailure("the sample record is not an archive record.");
        return;
    }
    try {
        // An archive that can keep rows waiting takes the record through storeRow; other archives
        // take it through storeData, with nothing to follow up.
        auto* rows = dynamic_cast<KV_COMMON::IWaitingRowArchive*>(archive.get());
        if (!rows) {
            archive->storeData(*data);
            return;
        }
        // An identifier comes back when the row is still waiting; without one there is nothing to
        // remember, and the earlier archive and logger stay as they are.
        if (const std::optional<Guid> waiting = rows->storeRow(*data)) {
            {
                std::lock_guard lock(m_rowArchiveLock);
                // This pointer shares ownership with the given archive while pointing at its other
                // interface. A new owner made from rows alone would delete the archive twice.
                m_rowArchive = std::shared_ptr<KV_COMMON::IWaitingRowArchive>(archive, rows);
                // The tray tells of a hold once the run has ended and given its logger back.
                m_rowLogger = GetErrorLogger();
            }
            // Called after the inner block has released the row lock, so the lock covers just the
            // two pointers and is not held during work on the archive.
            m_waitingRows.stored(*rows, *waiting);
        }
    } catch (const std::exception& error) {
        ReportArchiveFailure(std::string("the sample archive refused the record: ") + error.what());
    }
}

std::shared_ptr<KV_COMMON::IWaitingRowArchive> CommonTestAction::RowArchive() {
    // Returns a copy of the pointer: the caller can question the archive without the lock, and the
    // archive stays alive meanwhile. It is null until a row of this action has had to wait.
    std::lock_guard lock(m_rowArchiveLock);
    return m_rowArchive;
}

std::wstring CommonTestAction::waitingLine(const std::wstring& text) {
    const auto archive = RowArchive();
    // As long as no row has waited, the text comes back unchanged; the two queries below then
    // answer with an empty reason and with false.
    return archive ? m_waitingRows.line(*archive, text) : text;
}

std::wstring CommonTestAction::whyResultsWait() {
    const auto archive = RowArchive();
    return archive ? m_waitingRows.why(*archive) : std::wstring();
}

bool CommonTestAction::resultsInMemoryOnly() {
    const auto archive = RowArchive();
    return archive && m_waitingRows.inMemoryOnly(*archive);
}

void CommonTestAction::reportResultsHeld() {
    std::shared_ptr<ORVANTA_CMN::IErrorLogger> logger;
    {
        // The logger is copied under the lock and used outside it, so logging cannot hold up a
        // result being stored. It is null if no row has waited, and then there is nothing to
        // report.
        std::lock_guard lock(m_rowArchiveLock);
        logger = m_rowLogger;
    }
    if (!logger)
        return;
    // SampleIndex counts from 0 while the recorded name takes a number from 1, so index 0 is named
    // as sample 1.
    const std::wstring sample = APPCORE::recordedSampleName(SampleIndex() + 1, getID());
    logger->logError(MakeErrorRecord(APPCORE::resultHeldText(sample, whyResultsWait()),
                                     std::string(kLogPrefix) + " - the tray holds its next sample: a result is held "
                                                               "in memory only",
                                     HVXCMN::HVXLevel0));
}

void CommonTestAction::ReportArchiveFailure(const std::string& developerText) {
    // The flag outlives this call: ProcessTestEnd reads it and sets the error status again, in
    // case later steps have changed the status since.
    m_archiveFailed = true;
    ReportError(LoadTLX60String(kArchiveFailedMessageId), std::string(kLogPrefix) + " - " + developerText,
                HVXCMN::HVXLevel1, false);
    SetActionStatus(ORVANTA_CMN::ActionEndedWithError);
}

// ---- Private ----

void CommonTestAction::LogError(const std::wstring& message, const std::string& developerText) {
    const std::shared_ptr<ORVANTA_CMN::IErrorLogger> logger = GetErrorLogger();
    // Without a logger the message is dropped; the test itself is not affected.
    if (!logger)
        return;
    // The record the base's report makes, without keeping it as the action's error.
    logger->logError(MakeErrorRecord(message, developerText, HVXCMN::HVXLevel0));
}

std::uint16_t CommonTestAction::DeterminationNumber(unsigned index) {
    // Turns the index into the number sent to the instrument: index 0 becomes 1, index 1 becomes
    // 2. The wetting run keeps 0xFFFF; adding 1 would wrap it to 0 in 16 bits.
    return index == kWettingRun ? static_cast<std::uint16_t>(kWettingRun) : static_cast<std::uint16_t>(index + 1);
}

bool CommonTestAction::SendPull(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context,
                                std::uint16_t targetBulb, unsigned index) {
    // The number given here must be the one the drain gets, which holds because both derive it
    // from the same index.
    const auto pull = PullSample::create(KinematicInstrument(), DeterminationNumber(index), CommandClientFromThis());
    setNumber<ORVANTA_CMN::UINT16DataItem>(*pull, commontest::kTargetBulbKey, targetBulb);
    // The wetting run has no simulated time of its own and borrows that of index 0; its marker
    // 0xFFFF must not be used as an index.
    setNumber<ORVANTA_CMN::UINT16DataItem>(*pull, commontest::kPullTimeKey,
                                           SimulatedPullTime(index == kWettingRun ? 0 : index));
    return Run(pull, watcher, context);
}

bool CommonTestAction::SendDrain(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context,
                                 unsigned index) {
    const auto drain = DrainTube::create(KinematicInstrument(), DeterminationNumber(index), CommandClientFromThis());
    // The simulated drop time is chosen as in SendPull, with index 0 standing in for the wetting
    // run.
    setNumber<ORVANTA_CMN::UINT16DataItem>(*drain, kDrainTimeKey,
                                           SimulatedDropTime(index == kWettingRun ? 0 : index));
    return Run(drain, watcher, context);
}

bool CommonTestAction::SendThermalSoak(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                       const std::wstring& context, unsigned index) {
    return Run(ThermalSoak::create(KinematicInstrument(), DeterminationNumber(index), CommandClientFromThis()), watcher,
               context);
}

bool CommonTestAction::SendTripPointAdjust(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                           const std::wstring& context) {
    return Run(AdjustSensorTripPoints::create(KinematicInstrument(), TubeIndex(), CommandClientFromThis()), watcher,
               context);
}

bool CommonTestAction::PositionVeltraMotors(std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher,
                                            const std::wstring& context, unsigned elevation) {
    // Other tubes need no move, which counts as success.
    if (!IsVeltraTube())
        return true;
    // The tray stays at the test's sample position; only the elevation (third number) changes.
    const std::size_t comma = context.rfind(L',');
    // Everything up to the last comma is kept and the number after it replaced: "1,4,2" with
    // elevation 0 becomes "1,4,0". A context without a comma gives the elevation alone.
    const std::wstring moveContext =
        (comma == std::wstring::npos ? std::wstring() : context.substr(0, comma + 1)) + std::to_wstring(elevation);
    return Run(PositionMotors::create(KinematicInstrument(), CommandClientFromThis()), watcher, moveContext);
}

void CommonTestAction::CacheDeterminationResult() {
    // Must follow the drain directly, since the status holds just the latest result of the
    // element. Without a status nothing is cached.
    if (const auto status = KinematicInstrument().currentStatus())
        CacheKVResult(status->lastTestResult(ElementIndex()));
}

bool CommonTestAction::IsVeltraTube() const {
    return ElementTubeType::isVeltra(KinematicInstrument(), TubeIndex(), TubeTypeFactory::getFactory());
}

bool CommonTestAction::Run(std::shared_ptr<ORVANTA_CMN::IInstrumentCommand> command,
                           std::shared_ptr<ORVANTA_CMN::IActionWatcher> watcher, const std::wstring& context) {
    // Over a lost link a command would only wait for its time-out.
    if (CommunicationLost()) {
        // CommunicationLost has already reported the error; the status is set here because no
        // command runs that could set it. Callers that ignore the result, as for the soak, meet
        // the same refusal at their next command while the link is down.
        SetActionStatus(ORVANTA_CMN::ActionEndedWithError);
        return false;
    }
    return RunCommand(std::move(command), std::move(watcher), context);
}

} // namespace TLX60
